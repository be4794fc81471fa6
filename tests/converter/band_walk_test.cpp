#include "converter/band_walk.h"

#include <gtest/gtest.h>

#include <ostream>

#include "converter/options.h"
#include "converter/scan_area.h"
#include "support/param_names.h"

namespace tesselor {
namespace {

Options withLetters(bool backwards, bool scale) {
  Options options;
  options.displayMode = 12;
  options.backwards = backwards;
  options.scale = scale;
  return options;
}

// The walk over the default area of the 640 x 480 modes, 0, 0, 630, 330, by
// option B and S, worked out by hand from the scan rules.
struct WalkCase {
  const char* name;
  bool backwards, scale;
  std::int64_t firstColumn, firstRow;
  int columnStep, rowStep, bandHeight;
  std::int64_t bandCount;
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class DefaultAreaWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(DefaultAreaWalk, StartsAtItsCornerAndStepsByTheLetters) {
  const WalkCase& c = GetParam();
  const BandWalk walk = bandWalkOf(withLetters(c.backwards, c.scale), ScanArea{0, 0, 630, 330});
  EXPECT_EQ(walk.firstColumn, c.firstColumn);
  EXPECT_EQ(walk.firstRow, c.firstRow);
  EXPECT_EQ(walk.columnStep, c.columnStep);
  EXPECT_EQ(walk.rowStep, c.rowStep);
  EXPECT_EQ(walk.bandHeight, c.bandHeight);
  EXPECT_EQ(walk.bandCount, c.bandCount);
  EXPECT_EQ(walk.steps(), 18900);  // 630 columns of 30 steps
  EXPECT_FALSE(walk.overflows);
  EXPECT_EQ(walk.bandsRead(), c.bandCount);
  // The second band's first row: 30 (60 with S) on from the first, down or up.
  EXPECT_EQ(walk.bandStart(1), c.firstRow + c.rowStep * c.bandHeight);
}

INSTANTIATE_TEST_SUITE_P(BandWalk, DefaultAreaWalk,
                         ::testing::Values(
                             // 330 / 30 = 11 bands.
                             WalkCase{"Forward", false, false, 0, 0, 1, 1, 30, 11},
                             WalkCase{"Backwards", true, false, 630, 330, -1, -1, 30, 11},
                             // The fewest bands of 60 rows that cover 330: 6.
                             WalkCase{"Scaled", false, true, 0, 0, 2, 1, 60, 6},
                             WalkCase{"BackwardsScaled", true, true, 630, 330, -2, -1, 60, 6}),
                         testing::PrintedName());

TEST(BandRows, ABandPastTheScreenBottomHasItsRowsOnTheScreenAsOneRun) {
  // Mode 13's default area: the seventh band, rows 180 to 209 of a 200-row
  // screen.
  const BandWalk walk = bandWalkOf(withLetters(false, false), ScanArea{0, 0, 300, 200});
  const BandRows rows = bandRowsOf(walk, 6, 320, 200);
  EXPECT_EQ(rows.count, 30);
  EXPECT_EQ(rows.onFirst, 0);
  EXPECT_EQ(rows.onEnd, 20);
  EXPECT_FALSE(rows.plain);
  EXPECT_FALSE(rows.someSkipped);
  EXPECT_EQ(rows.start[0], 180 * 320);
  EXPECT_EQ(rows.start[19], 199 * 320);
  EXPECT_EQ(rows.start[20], -1);
}

TEST(BandRows, OptionSAboveTheScreenKeepsTheNegativeOddRows) {
  // Backwards from row 20 up, 60 rows: 20 down to -39. Option S skips the
  // positive odd rows 19, 17, ..., 1 (10 of them) and keeps -1, -3, ...
  const BandWalk walk = bandWalkOf(withLetters(true, true), ScanArea{0, 0, 300, 20});
  const BandRows rows = bandRowsOf(walk, 0, 320, 200);
  EXPECT_EQ(rows.count, 60);
  EXPECT_TRUE(rows.someSkipped);
  EXPECT_EQ(rows.keptCount, 50);
  EXPECT_FALSE(rows.keptOnScreen);
  EXPECT_FALSE(rows.skipped[0]);      // row 20
  EXPECT_TRUE(rows.skipped[1]);       // row 19
  EXPECT_FALSE(rows.skipped[21]);     // row -1
  EXPECT_EQ(rows.keptStart[10], 0);   // row 0, after 20, 18, ..., 2
  EXPECT_EQ(rows.keptStart[11], -1);  // row -1, off the screen
}

TEST(BandRows, AWholeBandOnTheScreenIsPlain) {
  const BandWalk walk = bandWalkOf(withLetters(true, false), ScanArea{0, 0, 630, 330});
  const BandRows rows = bandRowsOf(walk, 0, 640, 480);
  EXPECT_TRUE(rows.plain);
  EXPECT_EQ(rows.onFirst, 0);
  EXPECT_EQ(rows.onEnd, 30);
  EXPECT_EQ(rows.start[0], 330 * 640);  // upwards from row 330
  EXPECT_EQ(rows.start[29], 301 * 640);
}

}  // namespace
}  // namespace tesselor
