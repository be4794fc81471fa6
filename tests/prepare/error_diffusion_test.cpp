// The remap onto a fixed palette: Floyd–Steinberg worked by hand on small
// pictures, the nearest colour, a picture drawn in the palette's colours,
// and bands that leave no trace in the result.

#include "prepare/error_diffusion.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesselor::prepare {
namespace {

const std::vector<Rgb> kBlackWhite{{0, 0, 0}, {255, 255, 255}};

// RGBA pixels of the given grey levels.
std::vector<std::uint8_t> greys(const std::vector<int>& levels) {
  std::vector<std::uint8_t> rgba;
  for (const int level : levels) {
    const auto value = static_cast<std::uint8_t>(level);
    rgba.insert(rgba.end(), {value, value, value, 255});
  }
  return rgba;
}

std::vector<std::uint8_t> mapInBands(const std::vector<Rgb>& palette, Dithering dithering,
                                     const std::vector<std::uint8_t>& rgba, int width, int bandHeight) {
  ErrorDiffusion diffusion(palette, width, dithering);
  const int height = static_cast<int>(rgba.size() / 4) / width;
  std::vector<std::uint8_t> indices(rgba.size() / 4);
  for (int top = 0; top < height; top += bandHeight) {
    const int rows = std::min(bandHeight, height - top);
    const std::size_t first = static_cast<std::size_t>(top * width);
    diffusion.mapRows(rgba.data() + 4 * first, rows, indices.data() + first);
  }
  return indices;
}

// Worked by hand, black and white, error in sixteenths rounded half up
// ((s + 8) >> 4), what falls outside the picture lost:
//   row 0: 100 -> black, error 100: 700 to the right, 500 below, 100 below right.
//          150 + (700 + 8) >> 4 = 194 -> white, error -61: -427 right;
//              below left 500 - 183 = 317, below 100 - 305 = -205, below right -61.
//          60 + (-427 + 8) >> 4 = 33 -> black, error 33: below left -205 + 99 = -106,
//              below -61 + 165 = 104.
//   row 1: 200 + (317 + 8) >> 4 = 220 -> white, error -35: -245 right.
//          30 + (-106 - 245 + 8) >> 4 = 8 -> black, error 8: 56 right.
//          120 + (104 + 56 + 8) >> 4 = 130 -> white (the nearest colour alone: black).
TEST(ErrorDiffusion, FloydSteinbergWorkedByHand) {
  const std::vector<std::uint8_t> rgba = greys({100, 150, 60, 200, 30, 120});
  EXPECT_EQ(mapInBands(kBlackWhite, Dithering::ErrorDiffusion, rgba, 3, 2),
            (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(mapInBands(kBlackWhite, Dithering::NearestColour, rgba, 3, 2),
            (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0}));
}

// Each component carries its own error. Palette: black, red, green, blue;
// a colour is judged from the middle of its cell of 8 x 8 x 8 levels
// (8c + 3.5), squared distances:
//   (130, 60, 0) -> red (18 804 against black's 20 844), error (-125, 60, 0):
//       right (-875, 420, 0), below (-625, 300, 0), below right (-125, 60, 0).
//   (0, 70, 0) + (-55, 26, 0) = (0, 96, 0), cut at 0 -> black (9 924 against green's
//       24 204), error (0, 96, 0): below left (-625, 588, 0), below (-125, 540, 0).
//   row 1: (60, 60, 60) + (-39, 37, 0) = (21, 97, 60) -> black (13 820 against
//       green's 28 100), error (21, 97, 60): right (147, 679, 420).
//   (0, 60, 0) + ((-125 + 147 + 8) >> 4, (540 + 679 + 8) >> 4, (420 + 8) >> 4)
//       = (1, 136, 26) -> green (14 108 against black's 20 228).
// The nearest colour alone: red, black, black, black.
TEST(ErrorDiffusion, EachComponentCarriesItsOwnError) {
  const std::vector<Rgb> palette{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  const std::vector<std::uint8_t> rgba{130, 60, 0, 255, 0, 70, 0, 255, 60, 60, 60, 255, 0, 60, 0, 255};
  EXPECT_EQ(mapInBands(palette, Dithering::ErrorDiffusion, rgba, 2, 2), (std::vector<std::uint8_t>{1, 0, 0, 2}));
  EXPECT_EQ(mapInBands(palette, Dithering::NearestColour, rgba, 2, 2), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

// A picture drawn in the palette's colours, each component anywhere in the
// 4 levels the converter reads as it, comes out as drawn, also dithered.
TEST(ErrorDiffusion, APictureInThePaletteColoursComesOutAsDrawn) {
  const std::vector<Rgb> palette{{0, 0, 0}, {21, 73, 21}, {93, 21, 21}, {166, 166, 166}, {247, 247, 247}};
  const int width = 37, height = 23;
  std::vector<std::uint8_t> rgba, expected;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto index = static_cast<std::size_t>((x / 3 + y / 2) % 5);
      const Rgb& colour = palette[index];
      const int offset = (x + 2 * y) % 4;  // 4c to 4c + 3
      const auto shifted = [&](std::uint8_t level) { return static_cast<std::uint8_t>((level & ~3) + offset); };
      rgba.insert(rgba.end(), {shifted(colour.red), shifted(colour.green), shifted(colour.blue), 255});
      expected.push_back(static_cast<std::uint8_t>(index));
    }
  }
  for (const Dithering dithering : {Dithering::ErrorDiffusion, Dithering::NearestColour}) {
    EXPECT_EQ(mapInBands(palette, dithering, rgba, width, height), expected);
  }
}

// A pixel the converter reads as a palette colour (200 to 203 are read as
// 202) takes no error and passes none on. Palette black, 202, white
// (judged from the middle of the cell, 8c + 3.5):
//   212 -> 202 (211.5 is 9.5 from it), error 10: 70 to the right.
//   203 is read as 202: 202, the 70 dropped; 101 then -> black (99.5).
//   206 is not: 206 + (70 + 8) >> 4 = 210 -> 202, error 8: 56 to the right;
//   101 + (56 + 8) >> 4 = 105 -> 202 (107.5 is 94.5 from it, 107.5 from black).
TEST(ErrorDiffusion, APaletteColourTakesAndPassesNoError) {
  const std::vector<Rgb> palette{{0, 0, 0}, {202, 202, 202}, {255, 255, 255}};
  EXPECT_EQ(mapInBands(palette, Dithering::ErrorDiffusion, greys({212, 203, 101}), 3, 1),
            (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(mapInBands(palette, Dithering::ErrorDiffusion, greys({212, 206, 101}), 3, 1),
            (std::vector<std::uint8_t>{1, 1, 1}));
}

// The nearest colour is the nearest of the pixel itself: 102 is 100 from
// 202 and 102 from black (the middle of its cell of 8 levels, 99.5, is
// nearer black); 101 is as far from both, and the first is taken.
TEST(ErrorDiffusion, TheNearestColourOfThePixelItself) {
  const std::vector<Rgb> palette{{0, 0, 0}, {202, 202, 202}};
  EXPECT_EQ(mapInBands(palette, Dithering::NearestColour, greys({102, 101, 100}), 3, 1),
            (std::vector<std::uint8_t>{1, 0, 0}));
}

// However the rows are cut into bands, the result is that of one pass.
TEST(ErrorDiffusion, BandsLeaveNoTrace) {
  const std::vector<Rgb> palette{{0, 0, 0}, {21, 73, 21}, {21, 21, 219}, {203, 162, 32}, {247, 247, 247}};
  const int width = 50, height = 41;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(5 * x), static_cast<std::uint8_t>(6 * y),
                               static_cast<std::uint8_t>(200 - 3 * x), 255});
    }
  }
  const std::vector<std::uint8_t> whole = mapInBands(palette, Dithering::ErrorDiffusion, rgba, width, height);
  for (const int band : {1, 2, 7, 24}) {
    SCOPED_TRACE(band);
    EXPECT_EQ(mapInBands(palette, Dithering::ErrorDiffusion, rgba, width, band), whole);
  }
}

}  // namespace
}  // namespace tesselor::prepare
