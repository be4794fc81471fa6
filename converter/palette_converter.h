#pragma once
// PaletteConverter: turns the picture's colour table into the picture palette
// (what the screen shows) and the colour remap table (the colour value 0-15
// written into the icon files), automatically to greys (option G), by the
// user at the keyboard (neither N nor G), or not at all (option N).

#include <array>
#include <cstdint>

namespace tesselor {

class ScreenServices;
class ErrorHandlers;
struct Options;

using PicturePalette = std::array<std::int32_t, 256>;
using ColourRemapTable = std::array<std::int32_t, 257>;

class PaletteConverter {
 public:
  PaletteConverter(ScreenServices& screen, ErrorHandlers& handlers, const Options& options,
                   PicturePalette& picturePalette, ColourRemapTable& colourRemap);

  void startConversion();
  void convertColour(int index, int red, int green, int blue);
  void matchInteractively(int entryCount);

 private:
  ScreenServices& screen_;
  ErrorHandlers& handlers_;
  const Options& options_;
  PicturePalette& picturePalette_;
  ColourRemapTable& colourRemap_;
};

}  // namespace tesselor
