// Which rows of the picture reach the screen: the caller's choice, never a
// property of what shows the screen; the icons are the same either way.

#include "converter/program_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/converter_harness.h"
#include "support/gif_fixtures.h"

namespace tesselor {
namespace {

struct RowsRun {
  std::vector<std::uint8_t> pixels;  // the screen as decoding left it
  std::vector<std::uint8_t> index;
  std::vector<std::uint8_t> firstIconFile;
};

// A 640 x 480 picture in colour 5 throughout, converted in mode 1 with the
// default scan area, whose rows end at 330.
RowsRun convert(PictureRows rows) {
  testing::ConverterHarness harness;
  harness.files.addFile("PIC.GIF", testing::encodeWithGiflib(testing::flatPicture(640, 480, 4, 5)));
  EXPECT_EQ(runConverter("PIC 1N", harness.screen, harness.files, {}, nullptr, rows), 0)
      << harness.presenter.transcript;
  return {harness.presenter.graphicsPixels, harness.files.contents("PIC.TIX"), harness.files.contents("PIC.ico")};
}

bool rowsAre(const std::vector<std::uint8_t>& pixels, int from, int to, std::uint8_t colour) {
  return std::all_of(pixels.begin() + from * 640, pixels.begin() + to * 640,
                     [colour](std::uint8_t pixel) { return pixel == colour; });
}

TEST(PictureRows, WholeDecodesEveryRowAndScannedStopsBelowTheScan) {
  const RowsRun whole = convert(PictureRows::Whole);
  const RowsRun scanned = convert(PictureRows::Scanned);
  ASSERT_EQ(whole.pixels.size(), 640u * 480u);
  ASSERT_EQ(scanned.pixels.size(), 640u * 480u);
  EXPECT_TRUE(rowsAre(whole.pixels, 0, 480, 5));
  EXPECT_TRUE(rowsAre(scanned.pixels, 0, 330, 5));
  // Below the rows the scan reads, the screen keeps its colour 0.
  EXPECT_TRUE(rowsAre(scanned.pixels, 330, 480, 0));
  EXPECT_EQ(whole.index, scanned.index);
  EXPECT_EQ(whole.firstIconFile, scanned.firstIconFile);
  EXPECT_FALSE(whole.index.empty());
}

}  // namespace
}  // namespace tesselor
