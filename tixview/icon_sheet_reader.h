#pragma once
// Reading every icon an index lists from its directory onto one sheet, in
// the records' order (a later icon covers an earlier one where they
// overlap). An icon whose file is missing, or too short to hold it, is drawn
// in colour 0, as the converter's first file begins, and counted.

#include <cstddef>
#include <string>
#include <vector>

#include "screen/rgb_image.h"
#include "tixview/icon_directory.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"

namespace tesselor::tixview {

struct IconSheet {
  RgbImage image;
  SheetLayout layout;
  std::vector<std::string> files;       // the icon image files named, as on disk (else as the index names them)
  long outOfRangeBytes = 0;             // pixel bytes outside 0 to 15
  long blankIcons = 0;                  // icons whose file is missing or too short, drawn in colour 0
  std::vector<std::string> blankFiles;  // each such file once, and why
};

// Raises ViewError for a name that is not plain, a file that cannot be read
// and a sheet too large (naming the index as `shownIndex`).
IconSheet readIconSheet(const IconIndex& index, IconDirectory& directory, const std::string& shownIndex);

// The line for icons drawn blank: how many of `icons`, and the files to
// blame (the first few).
std::string blankIconsWarning(const IconSheet& sheet, std::size_t icons);

}  // namespace tesselor::tixview
