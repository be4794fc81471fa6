#pragma once
// PaletteMapping: the picture's pixels as colour indices, either remapped
// onto the reference colours (ErrorDiffusion) at the places that make
// tesselor's option N write their colour values, or quantised by
// libimagequant to the picture's own few colours.

#include <cstdint>
#include <optional>
#include <vector>

#include "prepare/error_diffusion.h"
#include "prepare/picture_loader.h"

namespace tesselor::prepare {

struct IndexedPicture {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 1;               // the colour table has 2^bitsPerPixel entries
  std::vector<Rgb> colourTable;       // 2^bitsPerPixel entries
  std::vector<std::uint8_t> indices;  // width x height, row by row
};

// The 8-bit components of a reference colour (colour value 0 to 15) as
// written: each 6-bit component c as 4c + c div 16, the usual widening of
// a VGA component, so that the converter's division by 4 gives c again.
Rgb storedReferenceColour(int colourValue);

// Where colour value k stands in the colour table written for a mode, and
// that table. Mode 1: at index k, 16 entries, since option N writes the
// pixel value. Mode 0: at index 16k of 256 entries, since option N writes
// the pixel value divided by 16 (halves to even); each other entry i holds
// the colour of the value that i gives, so what is shown is what is
// written. Mode 2: black at 0 and white (colour value 15) at 1, for
// option G, whose grey match gives them 0 and 15.
std::vector<Rgb> referenceColourTable(int mode);
int referenceIndexOf(int mode, int colourValue);

// Remaps onto the reference colours of the mode, by Floyd–Steinberg error
// diffusion or, without `dither`, to the nearest colour, both in plain
// sRGB distance (ErrorDiffusion). Each band is remapped as it comes, on
// the caller's thread, carrying the error on from the band above: a
// picture comes out the same however it is cut into bands.
class ReferenceMapper {
 public:
  ReferenceMapper(int mode, bool dither);

  // Remaps rows [top, bottom) of `picture`; the bands must come in order
  // from the top, each starting where the one before ended.
  void startBand(const RgbaPicture& picture, int top, int bottom);
  // The remapped picture, once every band has come.
  IndexedPicture finish();

 private:
  int mode_;
  bool dither_;
  std::vector<int> values_;            // the colour values the mode's picture may use
  std::vector<std::uint8_t> indexOf_;  // the colour table index of each of them
  IndexedPicture indexed_;
  std::optional<ErrorDiffusion> diffusion_;
  int nextRow_ = 0;
};

// Quantises to at most `maxColours` (2 to 256) colours of the picture's own.
IndexedPicture quantisePicture(const RgbaPicture& picture, int maxColours, bool dither);

}  // namespace tesselor::prepare
