#pragma once
// PaletteConverter: turns the picture's colour table into the picture palette
// (what the screen shows) and the colour remap table (the colour value 0-15
// written into the icon files), automatically to greys (option G), by the
// user at the keyboard (neither N nor G), or not at all (option N).

#include <array>
#include <cstdint>

#include "converter/reference_palette.h"

namespace tesselor {

class ScreenServices;
class ErrorHandlers;
struct Options;

using PicturePalette = std::array<std::int32_t, 256>;
using ColourRemapTable = std::array<std::int32_t, 257>;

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
  // The picture colour being matched and how many there are, for the
  // presenter's status line.
  int shownColour_ = 0;
  int shownColours_ = 0;
};

}  // namespace tesselor
