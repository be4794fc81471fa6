#pragma once
// The program-wide records of one converter run. Each stage fills the records
// it owns; later stages only read them.

#include <cstdint>
#include <string>

#include "converter/gif_reader.h"
#include "converter/options.h"
#include "converter/palette_converter.h"
#include "converter/scan_area.h"

namespace tesselor {

struct ConverterState {
  std::string commandLine;  // leading blanks removed, letters in capitals
  Options options;
  ScanArea scanArea;
  GifInfo gifInfo;
  PicturePalette picturePalette{};
  ColourRemapTable colourRemap{};
  std::int32_t pixelCount = 0;   // pixel bytes in the current icon image file
  std::int16_t fileCounter = 0;  // number of the current icon image file
};

}  // namespace tesselor
