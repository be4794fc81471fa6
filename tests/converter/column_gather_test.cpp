/*
 * Checks that gathering sixteen icon columns at once with byte shuffles gives the same bytes as
 * the plain walk. The first tests call the gather directly on small screens made in memory; the
 * parameterised one draws a pattern, runs the whole icon scan both ways and compares the files.
 * The choice of gather is shared state outside the tests, so a guard object sets it and puts it
 * back.
 */
#include "converter/column_gather.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "converter/band_walk.h"
#include "converter/icon_file_writer.h"
#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/memory_file_system.h"
#include "platform/processor_features.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/icon_expectations.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

constexpr int kSide = 30;

// The scan's choice of gather for one test, given back at its end.
class GatherChoice {
 public:
  explicit GatherChoice(ColumnGather gather) { setColumnGather(gather); }
  // Goes back to FastestAvailable, not to the choice that held before, so an inner guard would
  // also end the effect of an outer one.
  ~GatherChoice() { setColumnGather(ColumnGather::FastestAvailable); }
  GatherChoice(const GatherChoice&) = delete;
  GatherChoice& operator=(const GatherChoice&) = delete;
};

TEST(ColumnGather, ThePlainWalkCanBeChosenAndTheShufflesAreUsedWhereThereAreAny) {
  EXPECT_EQ(haveShuffles(), processorHasByteShuffles());
  {
    // The inner block ends the guard before the last check, which sees the restored choice.
    const GatherChoice plain(ColumnGather::Plain);
    EXPECT_FALSE(haveShuffles());
  }
  EXPECT_EQ(haveShuffles(), processorHasByteShuffles());
}

// Sixteen columns at once against the same columns taken one by one, byte
// by byte (column after column, row after row), on random screens of values
// below 16 and random lookup tables, at every first column of a row.
TEST(ColumnGather, SixteenColumnsAreTheColumnsTakenOneByOne) {
  if (!processorHasByteShuffles()) GTEST_SKIP() << "no byte shuffles on this processor";
  // A fixed seed gives the same screens and tables on every run, so a failure can be repeated.
  std::mt19937 random(30);
  constexpr int kWidth = 64;
  for (int round = 0; round < 20; ++round) {
    // 50 rows are enough: the first row is at most 19, so the last one read is 19 + 29 = 48.
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(kWidth) * 50);
    for (auto& pixel : screen) pixel = static_cast<std::uint8_t>(random() % 16);
    std::uint8_t lookup[256];
    for (auto& byte : lookup) byte = static_cast<std::uint8_t>(random());
    BandRows rows{};
    rows.count = kSide;
    const int firstRow = static_cast<int>(random() % 20);
    for (int row = 0; row < kSide; ++row)
      rows.start[static_cast<std::size_t>(row)] = static_cast<std::ptrdiff_t>(firstRow + row) * kWidth;
    // First columns 0 to 48, so that the sixteenth column is at most 63, the last of the row.
    for (int x = 0; x + 16 <= kWidth; ++x) {
      // Sixteen columns of 30 rows fill 480 bytes. The gather may write up to 482, so the two
      // bytes after the columns are not checked, and the 32 beyond them must keep their 0xEE.
      std::vector<std::uint8_t> out(482 + 32, 0xEE);
      ASSERT_TRUE(gatherSixteenColumns(screen.data(), rows, x, lookup, out.data()));
      std::string wrong;
      for (int column = 0; column < 16; ++column)
        for (int row = 0; row < kSide; ++row) {
          // The expected byte, taken by the plain rule: column 2, row 5 belongs at 2 * 30 + 5 = 65
          // of the output.
          const std::uint8_t plain =
              lookup[screen[static_cast<std::size_t>(rows.start[static_cast<std::size_t>(row)] + x + column)]];
          // Only the first difference is kept, so one fault gives one message and not hundreds.
          if (out[static_cast<std::size_t>(column * kSide + row)] != plain && wrong.empty())
            wrong = "column " + std::to_string(column) + ", row " + std::to_string(row);
        }
      EXPECT_EQ(wrong, "") << "round " << round << ", from column " << x;
      for (std::size_t i = 482; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the block at " << i;
    }
  }
}

TEST(ColumnGather, ABlockWithAValueOf16OrMoreIsLeftToThePlainWalk) {
  if (!processorHasByteShuffles()) GTEST_SKIP() << "no byte shuffles on this processor";
  constexpr int kWidth = 32;
  for (const int value : {16, 17, 128, 255}) {
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(kWidth) * kSide, 3);
    // Offset 29 * 32 + 15 = 943 is the last pixel the block covers, so a check that leaves out the
    // final row or column would miss it.
    screen[static_cast<std::size_t>(29 * kWidth + 15)] = static_cast<std::uint8_t>(value);  // last row, last column
    std::uint8_t lookup[256] = {};
    BandRows rows{};
    rows.count = kSide;
    for (int row = 0; row < kSide; ++row) rows.start[static_cast<std::size_t>(row)] = std::ptrdiff_t{row} * kWidth;
    std::vector<std::uint8_t> out(482, 0xEE);
    EXPECT_FALSE(gatherSixteenColumns(screen.data(), rows, 0, lookup, out.data())) << value;
    // A refused block must leave the output as it was, not half filled.
    EXPECT_EQ(out, std::vector<std::uint8_t>(482, 0xEE)) << "nothing written for " << value;
  }
}

struct ScanCase {
  const char* name;
  int mode;
  ScanArea area;
  bool backwards;
};

// GoogleTest finds this by its name and shows the case's name in messages instead of its raw
// bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanByGather : public ::testing::TestWithParam<ScanCase> {};

// A pattern with no easy symmetry, in the mode's colours.
int pattern(int x, int y, int colours) { return (x * 7 + y * 13 + (x * y) % 5) % colours; }

// The icon scan with the shuffles and with the plain walk, on the same
// screen: the same icon file, byte for byte, and for forward scans the one
// worked out pixel by pixel from the pattern.
TEST_P(ScanByGather, TheShufflesWriteWhatThePlainWalkWrites) {
  const ScanCase& c = GetParam();
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  screen.setDisplayMode(c.mode);
  const int width = screen.mode().width, height = screen.mode().height, colours = screen.mode().colours;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) screen.setPixel(x, y, pattern(x, y, colours));
  ColourRemapTable remap{};
  // Gives 9, 14, 3, 8 and so on. As 5 and 16 share no factor, the values 0 to 15 get sixteen
  // different results, and a mix-up between two of them shows in the file.
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::int32_t>((i * 5 + 9) % 16);
  Options options;
  options.displayMode = static_cast<std::int16_t>(c.mode);
  options.backwards = c.backwards;
  // Each run has its own file system, counters and writer, so only the gather differs. The guard
  // lives until the contents are returned and covers the whole scan.
  auto scan = [&](ColumnGather gather) {
    const GatherChoice choice(gather);
    MemoryFileSystem files;
    std::int32_t pixelCount = 0;
    std::int16_t fileCounter = 0;
    IconFileWriter writer(files, screen);
    writer.writeIconImages(options, c.area, "PICTURE", remap, pixelCount, fileCounter);
    writer.close();
    return files.contents("PICTURE.ico");
  };
  const auto fast = scan(ColumnGather::FastestAvailable);
  const auto plain = scan(ColumnGather::Plain);
  EXPECT_EQ(fast, plain);
  // Backward scans are checked only by the comparison above, as the expected icons are worked out
  // for forward ones.
  if (!c.backwards) {
    // The default area of mode 12 gives 630 / 30 = 21 cells and 330 / 30 = 11 bands, 231 icons in
    // all.
    const int cells = (c.area.right - c.area.left) / kSide, bands = (c.area.bottom - c.area.top) / kSide;
    // Points outside the screen count as -1, which the areas that begin at column -45 or reach
    // down to row 510 need.
    const testing::IconBytes icons = testing::expectedForwardIcons(
        [&](int x, int y) { return x < 0 || y < 0 || x >= width || y >= height ? -1 : pattern(x, y, colours); },
        [&](int value) { return static_cast<std::uint8_t>(remap[static_cast<std::size_t>(value)]); }, c.area.left,
        c.area.top, cells, bands);
    // One file is compared, with at most 60 icons. In mode 13 the division gives 10 * 6 = 60,
    // although 200 rows need a seventh, partial band; its icons come after the first 60 and are
    // not compared here.
    const std::size_t inFirstFile = std::min<std::size_t>(static_cast<std::size_t>(cells * bands), 60);
    EXPECT_EQ(plain, testing::iconFile(icons, 0, inFirstFile));
  }
}

// Besides the default areas, the cases cover a start at an odd column, areas partly off the left
// or the bottom of the screen, and a backward scan. The names become part of the test names, so
// they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(ColumnGather, ScanByGather,
                         ::testing::Values(ScanCase{"Mode12DefaultArea", 12, {0, 0, 630, 330}, false},
                                           ScanCase{"Mode11DefaultArea", 11, {0, 0, 630, 330}, false},
                                           ScanCase{"Mode12FromAnOddColumn", 12, {7, 30, 577, 90}, false},
                                           ScanCase{"Mode11PartlyLeftOfTheScreen", 11, {-45, 0, 555, 60}, false},
                                           ScanCase{"Mode12PartlyBelowTheScreen", 12, {0, 450, 630, 510}, false},
                                           ScanCase{"Mode12Backwards", 12, {0, 0, 630, 330}, true},
                                           ScanCase{"Mode13DefaultArea", 13, {0, 0, 300, 200}, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
