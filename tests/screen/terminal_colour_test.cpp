// Colours on a terminal of 256 colours: chosen by how near they look (Oklab),
// so that they keep their hue, and kept apart where the user compares them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/display_modes.h"
#include "screen/perceptual_colour.h"
#include "screen/rgb_image.h"
#include "screen/terminal/terminal_capabilities.h"

namespace tesselor {
namespace {

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 c = Rgb666::fromValue(paletteValue);
  return packRgb(c.red8(), c.green8(), c.blue8());
}

std::int32_t value(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

TEST(Oklab, MatchesThePublishedValuesOfThePrimaries) {
  // Bjorn Ottosson's table of sRGB primaries in Oklab.
  struct Known {
    std::uint32_t rgb;
    double lightness, a, b;
  };
  const Known known[] = {
      {0xFFFFFF, 1.0, 0.0, 0.0},
      {0xFF0000, 0.62796, 0.22486, 0.12585},
      {0x00FF00, 0.86644, -0.23389, 0.17950},
      {0x0000FF, 0.45201, -0.03246, -0.31153},
      {0x000000, 0.0, 0.0, 0.0},
  };
  for (const Known& k : known) {
    const Oklab found = oklabOf(k.rgb);
    EXPECT_NEAR(found.lightness, k.lightness, 1e-4) << std::hex << k.rgb;
    EXPECT_NEAR(found.a, k.a, 1e-4) << std::hex << k.rgb;
    EXPECT_NEAR(found.b, k.b, 1e-4) << std::hex << k.rgb;
  }
}

TEST(Oklab, LinearComponentsFollowTheSrgbCurve) {
  for (int c = 0; c < 256; ++c) {
    const double v = c / 255.0;
    const double expected = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(linearComponent(static_cast<std::uint8_t>(c)), expected, 1e-15) << c;
  }
}

TEST(Xterm256, TheNearestColourKeepsItsHue) {
  // Worked out apart from this code (Python, Ottosson's formulas, its own
  // pow): the 6-bit colour, its 8-bit form, and the nearest xterm index.
  struct Nearest {
    std::int32_t colour;
    int index;
  };
  const Nearest table[] = {
      {value(5, 19, 10), 22},    // a dark green: (0,95,0), not a grey
      {value(5, 18, 5), 22},     // reference entry 2
      {value(24, 18, 5), 58},    // entry 9, a brown: (95,95,0)
      {value(16, 16, 16), 238},  // entry 14, a grey: grey 68
      {value(5, 39, 51), 38},    // entry 7: (0,175,215)
  };
  for (const Nearest& n : table) EXPECT_EQ(nearestXtermColour(rgbOf(n.colour)), n.index) << std::hex << n.colour;
}

TEST(Xterm256, ColoursKeptApartNeverShareAnIndexEvenWhenTheirNearestAreAllTaken) {
  // Thirty greens one 8-bit step apart: their six nearest indices are
  // nearly the same few, so beyond the first few only those kept apart
  // find an index of their own.
  std::vector<std::uint32_t> colours;
  for (std::uint32_t step = 0; step < 30; ++step)
    colours.push_back(packRgb(20, static_cast<std::uint8_t>(80 + step), 20));
  const std::vector<int> apart = distinctXtermColours(colours, colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(apart[i], apart[k]) << i << " and " << k;
  }
  const std::vector<int> nearestFew = distinctXtermColours(colours, 0);
  int shared = 0;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) shared += nearestFew[i] == nearestFew[k] ? 1 : 0;
  }
  EXPECT_GT(shared, 0) << "without keeping them apart some share: the case is a real one";
  // Those kept apart come first; a colour after them still takes the
  // nearest of its few nearest that is free.
  std::vector<std::uint32_t> withRest = colours;
  withRest.push_back(0xFF0000);
  EXPECT_EQ(distinctXtermColours(withRest, colours.size()).back(), 196);
  // A colour asked to take its nearest takes it though one kept apart has
  // it; a colour after it still keeps clear of both.
  const std::vector<std::uint32_t> greens{packRgb(20, 73, 20), packRgb(20, 73, 24), packRgb(20, 73, 22)};
  const std::vector<int> nearestAnyway = distinctXtermColours(greens, 1, 1);
  EXPECT_EQ(nearestAnyway[0], 22);
  EXPECT_EQ(nearestAnyway[1], 22);
  EXPECT_NE(nearestAnyway[2], 22);
}

}  // namespace
}  // namespace tesselor
