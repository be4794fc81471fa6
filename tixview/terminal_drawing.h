#pragma once
// Drawing the sheet on the terminal through libchafa: sixel or kitty pixels
// where the terminal speaks them, character cells otherwise.

#include <string>
#include <vector>

#include "screen/rgb_image.h"
#include "tixview/command_line.h"
#include "tixview/tixview_run.h"

namespace tesselor::tixview {

// Fits the sheet, keeping its shape, into `box` or, for a side it leaves
// open, the window less the rows that `lines` (said above and below the
// drawing) and the prompt after them take, so that they stay on the screen
// with it; never larger than its own pixels. Raises ViewError where libchafa
// cannot be loaded or was not built in.
void drawOnTerminal(const RgbImage& image, const ViewOutput& output, const CellBox& box,
                    const std::vector<std::string>& lines);

}  // namespace tesselor::tixview
