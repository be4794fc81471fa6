#pragma once
// What a run wrote, for a presenter that tells the user at the run's end
// (on a terminal: one line and a small preview of the icons).

#include <string>

#include "converter/icon_index_writer.h"
#include "converter/palette_converter.h"
#include "converter/scan_area.h"
#include "screen/presenter.h"

namespace tesselor {

class ScreenServices;
struct Options;

// The summary of the files the index names, and the icons as the icon image
// files hold them: the scan area of the screen, each pixel in the reference
// colour of the byte written for it (a byte above 15 as magenta), the
// screen's pixels read while they are still those of the picture.
RunSummary summariseRun(const ScreenServices& screen, const Options& options, const ScanArea& area,
                        const ColourRemapTable& colourRemap, const std::string& baseName, const IconIndexWriter& index);

}  // namespace tesselor
