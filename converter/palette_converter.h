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

// One target colour: what the matcher displays (components 0-63) and, for the
// four greys, the grey level the grey-scale match compares with (-1 for none).
struct ReferenceColour {
  std::int32_t red, green, blue;
  std::int32_t greyLevel;
  constexpr std::int32_t paletteValue() const { return red + 256 * green + 65536 * blue; }
};

// The reference palette, entries 1 to 16 at indices 0 to 15; entry k stands
// for the colour value k - 1 in the icon files. Entry 1 is shown black but
// carries grey level 5.
inline constexpr std::array<ReferenceColour, 16> kReferencePalette{{
    {0, 0, 0, 5},        // 1 -> 0
    {5, 18, 5, -1},      // 2 -> 1
    {5, 42, 5, -1},      // 3 -> 2
    {5, 28, 5, -1},      // 4 -> 3
    {5, 5, 28, -1},      // 5 -> 4
    {5, 5, 54, -1},      // 6 -> 5
    {5, 39, 51, -1},     // 7 -> 6
    {50, 40, 8, -1},     // 8 -> 7
    {24, 18, 5, -1},     // 9 -> 8
    {23, 5, 5, -1},      // 10 -> 9
    {58, 5, 5, -1},      // 11 -> 10
    {63, 63, 5, -1},     // 12 -> 11
    {51, 5, 63, -1},     // 13 -> 12
    {16, 16, 16, 16},    // 14 -> 13
    {41, 41, 41, 41},    // 15 -> 14
    {61, 61, 61, 61},    // 16 -> 15
}};

// The colour value (0, 13, 14 or 15) that the grey-scale match gives a grey
// level 0-63: the nearest reference grey by a widening tolerance, the greys
// tested in reference order, a later match replacing an earlier one.
int greyScaleMatch(int greyLevel);

class PaletteConverter {
 public:
  PaletteConverter(ScreenServices& screen, ErrorHandlers& handlers, const Options& options,
                   PicturePalette& picturePalette, ColourRemapTable& colourRemap);

  // "Converting palette..." unless option N.
  void startConversion();
  // Picture palette entry `index` from the entry's bytes; with G (and not N)
  // the grey-scale match into the remap table; a "." unless N.
  void convertColour(int index, int red, int green, int blue);
  // The user picks a reference colour for each of the first entryCount
  // picture colours, in mode 13 with the picture palette loaded.
  void matchInteractively(int entryCount);

 private:
  // Draws the candidate row: palette entry 255 = the candidate's colour.
  void showCandidate(int candidate);
  // The candidate the user accepts with ENTER for one picture colour.
  int chooseCandidate();

  ScreenServices& screen_;
  ErrorHandlers& handlers_;
  const Options& options_;
  PicturePalette& picturePalette_;
  ColourRemapTable& colourRemap_;
};

}  // namespace tesselor
