// The remap onto the reference colours as tessprep runs it: bands handed
// over as the loader hands them, the mode's colour table places.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "converter/reference_palette.h"
#include "prepare/palette_mapping.h"

namespace tesselor::prepare {
namespace {

// (R, G, B) = (40 + 150y/479, 30 + 100x/639, 160 - 90y/479) at 640 x 480.
RgbaPicture smoothGradient() {
  RgbaPicture picture;
  picture.width = 640;
  picture.height = 480;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(std::lround(40 + 150.0 * y / 479)),
                                                   static_cast<std::uint8_t>(std::lround(30 + 100.0 * x / 639)),
                                                   static_cast<std::uint8_t>(std::lround(160 - 90.0 * y / 479)), 255});
    }
  }
  return picture;
}

IndexedPicture remapInBands(const RgbaPicture& picture, int mode) {
  ReferenceMapper mapper(mode, true);
  const int bands = bandCountFor(picture.height);
  for (int band = 0; band < bands; ++band) {
    mapper.startBand(picture, picture.height * band / bands, picture.height * (band + 1) / bands);
  }
  return mapper.finish();
}

// Each strip of 8 rows of the remapped gradient has the mean colour of the
// gradient's strip within 4 levels: no band boundary shows as a step.
TEST(ReferenceMapper, EveryStripOfRowsKeepsTheGradientsMeanColour) {
  const RgbaPicture picture = smoothGradient();
  const IndexedPicture indexed = remapInBands(picture, 1);
  ASSERT_EQ(indexed.indices.size(), picture.pixels.size() / 4);
  for (int top = 0; top < picture.height; top += 8) {
    std::array<double, 3> wanted{}, got{};
    for (int y = top; y < top + 8; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y * picture.width + x);
        const Rgb& colour = indexed.colourTable[indexed.indices[at]];
        const std::array<int, 3> components{colour.red, colour.green, colour.blue};
        for (std::size_t c = 0; c < 3; ++c) {
          wanted[c] += picture.pixels[4 * at + c];
          got[c] += components[c];
        }
      }
    }
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[c] / (8 * picture.width), wanted[c] / (8 * picture.width), 4.0)
          << "rows " << top << " to " << top + 7 << ", component " << c;
    }
  }
}

// Mode 0 writes colour value k at index 16k (option N divides by 16), mode
// 2 black and white at 0 and 1: every index written is such a place, and
// the converter, dividing its table entry's components by 4, reads the
// value's reference colour there.
TEST(ReferenceMapper, WritesOnlyTheModesPlacesOfTheColourValues) {
  const RgbaPicture picture = smoothGradient();
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    const IndexedPicture indexed = remapInBands(picture, mode);
    std::set<int> values;
    for (const std::uint8_t index : indexed.indices) {
      if (mode == 0) {
        ASSERT_EQ(index % 16, 0);
      }
      if (mode == 2) {
        ASSERT_LE(index, 1);
      }
      const int value = mode == 0 ? index / 16 : (mode == 2 ? 15 * index : index);
      const Rgb& entry = indexed.colourTable[index];
      const ReferenceColour& reference = referenceColourOf(value);
      ASSERT_TRUE(entry.red / 4 == reference.red && entry.green / 4 == reference.green &&
                  entry.blue / 4 == reference.blue)
          << "index " << int(index);
      values.insert(value);
    }
    EXPECT_GE(values.size(), mode == 2 ? 2u : 5u) << "the gradient is dithered from several colours";
  }
}

}  // namespace
}  // namespace tesselor::prepare
