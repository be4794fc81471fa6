// Colours on a terminal of 256 colours: chosen by how near they look (Oklab),
// so that they keep their hue, and kept apart where the user compares them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/reference_palette.h"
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

// The colours a 256-colour frame of the colour matcher asks indices for, in
// the presenter's order: the picture's colour and the candidate, the 16
// reference entries, the background, then the picture's palette.
std::vector<std::uint32_t> matcherColours(const std::vector<std::int32_t>& picture, int shown, int candidate) {
  std::vector<std::uint32_t> colours{rgbOf(picture[static_cast<std::size_t>(shown)]),
                                     rgbOf(kReferencePalette[static_cast<std::size_t>(candidate - 1)].paletteValue())};
  for (const ReferenceColour& entry : kReferencePalette) colours.push_back(rgbOf(entry.paletteValue()));
  colours.push_back(rgbOf(picture[0]));
  for (std::int32_t colour : picture) colours.push_back(rgbOf(colour));
  return colours;
}

void expectComparedColoursApart(const std::vector<std::int32_t>& picture, const std::string& which) {
  for (int shown = 0; shown < static_cast<int>(picture.size()); ++shown) {
    for (int candidate = 1; candidate <= 16; ++candidate) {
      const std::vector<std::uint32_t> colours = matcherColours(picture, shown, candidate);
      const std::vector<int> indices = distinctXtermColours(colours, 18);
      const std::string where =
          which + ": picture colour " + std::to_string(shown) + ", entry " + std::to_string(candidate);
      if (colours[0] != colours[1]) {
        EXPECT_NE(indices[0], indices[1]) << where;
      } else {
        EXPECT_EQ(indices[0], indices[1]) << where;
      }
      EXPECT_EQ(indices[0], nearestXtermColour(colours[0])) << where << ": the picture's colour as near as it gets";
      for (std::size_t i = 2; i < 18; ++i) {
        for (std::size_t k = 2; k < i; ++k)
          EXPECT_NE(indices[i], indices[k]) << where << ": entries " << k - 1 << ", " << i - 1;
      }
    }
  }
}

TEST(Xterm256, EveryPairOfReferenceEntriesStaysApart) {
  // The picture's colours are the reference colours themselves: every entry
  // against every other.
  std::vector<std::int32_t> picture;
  for (const ReferenceColour& entry : kReferencePalette) picture.push_back(entry.paletteValue());
  expectComparedColoursApart(picture, "reference palette");
}

TEST(Xterm256, APictureColourStaysApartFromTheCandidateBesideIt) {
  // Near neighbours of reference entries 2 and 4, one step apart in a
  // component, and the dark green of a real picture.
  const std::vector<std::int32_t> picture{value(0, 0, 0),  value(5, 18, 5),   value(5, 19, 5),   value(6, 18, 5),
                                          value(5, 18, 6), value(5, 19, 10),  value(5, 28, 5),   value(5, 27, 5),
                                          value(5, 29, 5), value(4, 28, 5),   value(5, 28, 6),   value(6, 23, 6),
                                          value(5, 22, 5), value(16, 16, 16), value(16, 17, 16), value(17, 16, 16)};
  expectComparedColoursApart(picture, "near neighbours");
}

}  // namespace
}  // namespace tesselor
