#pragma once
// ScanArea: the rectangle of the screen that is cut into 30 x 30 icon cells,
// from the display mode's defaults or, with option "-", from the co-ordinate
// file; validated and snapped to the 30-pixel grid before the picture is
// opened.

#include <cstdint>

namespace tesselor {

class FileSystem;
class ScreenServices;
struct Options;

// Screen pixels of the picture's display mode. Nothing guarantees that right
// is greater than left or bottom greater than top.
struct ScanArea {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  friend bool operator==(const ScanArea&, const ScanArea&) = default;
};

// The final scan area; may clear options.scale. Co-ordinates that fail
// validation end the run through the option error; a co-ordinate file that
// cannot be read raises its numbered error.
ScanArea determineScanArea(Options& options, FileSystem& files, ScreenServices& screen);

}  // namespace tesselor
