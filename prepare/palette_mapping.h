#pragma once
// PaletteMapping: the picture's pixels as colour indices, through
// libimagequant, either remapped onto the reference colours at the places
// that make tesselor's option N write their colour values, or quantised to
// the picture's own few colours.

#include <cstdint>
#include <exception>
#include <list>
#include <thread>
#include <vector>

#include "prepare/picture_loader.h"

namespace tesselor::prepare {

struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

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

// Remaps onto the reference colours of the mode, dithering by error
// diffusion or, without `dither`, taking the nearest colour; both judged
// in libimagequant's perceptual colour space. The palette being fixed,
// bands of rows are remapped each on a thread of its own, as soon as they
// are decoded. The error diffusion starts afresh at the top of each band,
// which shows no seam at these band heights (24 rows and more).
class ReferenceMapper {
 public:
  ReferenceMapper(int mode, bool dither);
  ~ReferenceMapper();  // waits for the bands still at work
  ReferenceMapper(const ReferenceMapper&) = delete;
  ReferenceMapper& operator=(const ReferenceMapper&) = delete;

  // Starts on rows [top, bottom) of `picture`, which must stay as it is
  // there, and alive, until finish() or the end of the mapper.
  void startBand(const RgbaPicture& picture, int top, int bottom);
  // Waits for every band; rethrows the first band's failure.
  IndexedPicture finish();

 private:
  void remapBand(const RgbaPicture& picture, int top, int bottom);
  void joinAll();

  int mode_;
  bool dither_;
  std::vector<int> values_;   // the colour values the mode's picture may use
  std::vector<Rgb> colours_;  // their reference colours, in that order
  IndexedPicture indexed_;
  std::list<std::exception_ptr> failures_;  // a list: each thread keeps its own
  std::vector<std::thread> threads_;
};

// Quantises to at most `maxColours` (2 to 256) colours of the picture's own.
IndexedPicture quantisePicture(const RgbaPicture& picture, int maxColours, bool dither);

}  // namespace tesselor::prepare
