#pragma once
// ErrorDiffusion: a fixed palette's indices for a picture's pixels, by
// Floyd–Steinberg error diffusion in 8-bit sRGB or by the nearest colour
// (plain sRGB distance, the first of equals).
// Rows come top down, in bands of any height; the error carries on from
// one band to the next, so the result does not depend on where the bands
// are cut. A pixel whose components divided by 4 are those of a palette
// colour (as the converter reads them) is that colour, undithered: it
// takes no error from its neighbours and passes none on, so a picture
// drawn in the palette's colours comes out as drawn, whichever of the 4
// levels of each component it used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesselor::prepare {

struct Rgb {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class Dithering { ErrorDiffusion, NearestColour };

class ErrorDiffusion {
 public:
  // `palette`: 1 to 254 colours; index i of the result is palette[i].
  ErrorDiffusion(std::vector<Rgb> palette, int width, Dithering dithering);

  // Maps `rows` rows of `width` RGBA pixels (alpha is not looked at) into
  // `indices`, one byte a pixel, continuing from the rows mapped before.
  void mapRows(const std::uint8_t* rgba, int rows, std::uint8_t* indices);

 private:
  static constexpr std::uint8_t kUnknown = 255;
  std::uint8_t nearest(int red, int green, int blue);
  std::uint8_t searchCell(std::size_t cell);
  std::uint8_t paletteColourRead(const std::uint8_t* pixel) const;
  std::uint8_t nearestSearched(int red2, int green2, int blue2) const;
  void mapRow(const std::uint8_t* rgba, std::uint8_t* indices);

  std::vector<Rgb> palette_;
  int width_;
  Dithering dithering_;
  // The nearest colour of each cell of 8 x 8 x 8 levels, found when first
  // needed (a photograph meets a few thousand of the 32 768).
  std::vector<std::uint8_t> nearestOfCell_;
  // A bit for each of the 2^18 colours the converter reads (components
  // divided by 4): set for those of the palette's colours.
  std::vector<std::uint64_t> paletteCells_;
  // The error passed down to the next row, in sixteenths of a level, three
  // components a pixel, with a pixel to spare at either end.
  std::vector<int> below_;
};

}  // namespace tesselor::prepare
