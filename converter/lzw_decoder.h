#pragma once
// LzwDecoder: switches to the picture's display mode, draws the background
// box, loads the picture palette, then decodes the GIF image data straight
// onto the screen; a key press cuts decoding short.

#include <cstdint>

#include "converter/palette_converter.h"

namespace tesselor {

class ScreenServices;
class ErrorHandlers;
class GifReader;
struct GifInfo;
struct Options;

class LzwDecoder {
 public:
  LzwDecoder();  // creates the tables and fills the constant ones

  void decodeImage(GifReader& reader, const GifInfo& info, const Options& options,
                   const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers);
};

}  // namespace tesselor
