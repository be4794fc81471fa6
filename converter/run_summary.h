#pragma once
// What a run wrote, for a presenter that tells the user at the run's end
// (on a terminal: one line and a small preview of the icons).

#include <string>
#include <vector>

#include "converter/icon_index_writer.h"
#include "converter/palette_converter.h"
#include "converter/scan_area.h"
#include "screen/display_items.h"
#include "screen/rgb_image.h"

namespace tesselor {

class ScreenServices;
struct Options;

// What a whole run wrote.
struct RunSummary {
  std::string indexFile;
  std::vector<std::string> iconFiles;  // as on disk; "..." stands for those left out
  int iconFileCount = 0;               // all of them, those left out included
  int icons = 0;
  RgbImage sheet;  // the icons at their index positions, in their colours
};

// The summary of the files the index names, and the icons as the icon image
// files hold them, each at its index record's place (with options B and S as
// the scan reads them), each pixel in the reference colour of the byte
// written for it (a byte above 15 as magenta), the screen's pixels read while
// they are still those of the picture.
RunSummary summariseRun(const ScreenServices& screen, const Options& options, const ScanArea& area,
                        const ColourRemapTable& colourRemap, const std::string& baseName, const IconIndexWriter& index);

// The summary in lines of at most kReportColumns columns, broken at spaces
// ("PIC.TIX: 231 icons in 4 icon image files (PIC.ico, PI1.ico, ...,
// PI3.ico)"), and the icons as the picture to preview.
inline constexpr std::size_t kReportColumns = 80;
ClosingReport endOfRunReport(const RunSummary& summary);

}  // namespace tesselor
