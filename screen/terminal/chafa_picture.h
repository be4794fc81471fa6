#pragma once
// Pictures for the terminal through libchafa: in pixels with the sixel or
// kitty protocol, or in character cells with chafa's symbol matching.

#include <string>

#include "screen/rgb_image.h"
#include "screen/terminal/terminal_capabilities.h"

namespace tesselor {

struct ChafaTarget {
  int columns = 80;  // the cells the picture is scaled into
  int rows = 24;
  int cellWidthPixels = 0;  // the terminal's cell size; 0 when unknown
  int cellHeightPixels = 0;
  PixelProtocol pixels = PixelProtocol::None;
  ColourDepth colours = ColourDepth::Indexed256;
};

// The escapes that draw `image` scaled into `target.columns` x `target.rows`
// cells from the cursor on. In cells, rows are separated by "\n" and no
// line end follows the last one.
// Empty when libchafa cannot be loaded.
std::string chafaPicture(const RgbImage& image, const ChafaTarget& target);

// Whether libchafa can be loaded (it is, on the first call).
bool chafaPicturesAvailable();

}  // namespace tesselor
