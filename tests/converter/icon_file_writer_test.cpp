#include "converter/icon_file_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/error_code.h"
#include "support/icon_expectations.h"
#include "support/param_names.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

using testing::IconBytes;

// A picture with no easy symmetry, so that a turned, mirrored or transposed
// read shows.
// Never negative, also for points off the screen.
int pattern(int x, int y, int colours) {
  const int value = (x * 7 + y * 13 + (x * y) % 5) % colours;
  return value < 0 ? value + colours : value;
}

// A remap table whose entry 0 (the byte of a pixel off the screen) is not 0.
ColourRemapTable sampleRemap() {
  ColourRemapTable remap{};
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::int32_t>((i * 5 + 9) % 16);
  return remap;
}

IconBytes zeros(std::size_t count) { return IconBytes(count, 0); }

class IconFileWriterTest : public ::testing::Test {
 protected:
  IconFileWriterTest() : keys(TypedAheadKeys::fromText("")), screen(presenter, keys) {}

  // Switches to `mode` and draws the pattern over the whole screen.
  void drawPattern(int mode) {
    screen.setDisplayMode(mode);
    colours_ = screen.mode().colours;
    for (int y = 0; y < screen.mode().height; ++y) {
      for (int x = 0; x < screen.mode().width; ++x) screen.setPixel(x, y, pattern(x, y, colours_));
    }
  }
  // The pattern as the screen shows it, -1 off the screen.
  testing::PixelAt shown() const {
    const int width = screen.mode().width, height = screen.mode().height, colours = colours_;
    return [=](int x, int y) { return x < 0 || y < 0 || x >= width || y >= height ? -1 : pattern(x, y, colours); };
  }
  testing::ByteFor throughRemap() const {
    return [this](int value) { return static_cast<std::uint8_t>(remap[static_cast<std::size_t>(value)]); };
  }

  void write(const Options& options, const ScanArea& area, const std::string& baseName = "PICTURE") {
    IconFileWriter writer(files, screen);
    writer.writeIconImages(options, area, baseName, remap, pixelCount, fileCounter);
    writer.close();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& [name, bytes] : files.files()) result.push_back(name);
    return result;
  }

  testing::RecordingPresenter presenter;
  TypedAheadKeys keys;
  ScreenServices screen;
  MemoryFileSystem files;
  ColourRemapTable remap = sampleRemap();
  std::int32_t pixelCount = 0;
  std::int16_t fileCounter = 0;

 private:
  int colours_ = 256;
};

Options withFlags(int displayMode, bool backwards = false, bool scale = false, bool noPaletteConversion = false) {
  Options options;
  options.displayMode = static_cast<std::int16_t>(displayMode);
  options.backwards = backwards;
  options.scale = scale;
  options.noPaletteConversion = noPaletteConversion;
  return options;
}

TEST(NumberedName, DropsTheLastCharacterAndAddsTheCounterDigits) {
  EXPECT_EQ(numberedName("PICTURE", 1, ".ico"), "PICTUR1.ico");
  EXPECT_EQ(numberedName("PICTURE", 9, ".ico"), "PICTUR9.ico");
  EXPECT_EQ(numberedName("PICTURE", 10, ".ico"), "PICTUR10.ico");
  EXPECT_EQ(numberedName("PICTURE", 11, ".ICO"), "PICTUR11.ICO");
  EXPECT_EQ(numberedName("P", 1, ".ico"), "1.ico");
  EXPECT_EQ(numberedName("", 3, ".ico"), "3.ico");
}

TEST_F(IconFileWriterTest, Mode13DefaultAreaGivesSeventyIconsInTwoFiles) {
  drawPattern(13);
  write(withFlags(13), ScanArea{0, 0, 300, 200});

  // 200 / 30 rounds to 7 bands of 10 icons; rows 200 to 209 lie below the
  // screen and read as pixel value 0.
  const IconBytes icons = testing::expectedForwardIcons(shown(), throughRemap(), 0, 0, 10, 7);
  ASSERT_EQ(icons.size(), 70u * 900);
  EXPECT_EQ(names(), (std::vector<std::string>{"PICTUR1.ico", "PICTURE.ico"}));
  EXPECT_EQ(files.contents("PICTURE.ico"), testing::iconFile(icons, 0, 60));
  EXPECT_EQ(files.contents("PICTUR1.ico"), testing::iconFile(icons, 60, 10));
  EXPECT_EQ(pixelCount, 9000);
  EXPECT_EQ(fileCounter, 1);
  EXPECT_EQ(presenter.bells, 1);
  // The last icon's last column ends with the ten rows below the screen.
  const IconBytes& last = files.contents("PICTUR1.ico");
  for (std::size_t row = 20; row < 30; ++row) EXPECT_EQ(last[last.size() - 30 + row], remap[0]) << row;
}

TEST_F(IconFileWriterTest, Mode13DefaultAreaWithOptionNWritesZeroBelowTheScreen) {
  drawPattern(13);
  write(withFlags(13, false, false, true), ScanArea{0, 0, 300, 200});
  const IconBytes& last = files.contents("PICTUR1.ico");
  ASSERT_EQ(last.size(), 900u + 9000);
  for (std::size_t row = 20; row < 30; ++row) EXPECT_EQ(last[last.size() - 30 + row], 0) << row;
}

// Pixel values 0..255 laid out so that the first icon holds each of them
// once, at byte value v.
TEST_F(IconFileWriterTest, OptionNInMode13RoundsTheSixteenthHalfToEven) {
  screen.setDisplayMode(13);
  for (int v = 0; v < 900; ++v) screen.setPixel(v / 30, v % 30, v % 256);
  write(withFlags(13, false, false, true), ScanArea{0, 0, 30, 30});
  const IconBytes& file = files.contents("PICTURE.ico");
  ASSERT_EQ(file.size(), 1800u);

  // The ranges as listed: 0-8 give 0, 9-23 give 1, 24-40 give 2, 41-55 give
  // 3, 56-72 give 4, ..., 248-255 give 16.
  struct Range {
    int from, to, byte;
  };
  for (const Range& range :
       {Range{0, 8, 0}, Range{9, 23, 1}, Range{24, 40, 2}, Range{41, 55, 3}, Range{56, 72, 4}, Range{248, 255, 16}}) {
    for (int v = range.from; v <= range.to; ++v) EXPECT_EQ(file[900 + static_cast<std::size_t>(v)], range.byte) << v;
  }
  // Every value: the nearest sixteenth, a value at exactly half way (8 more
  // than a multiple of 16) going to the even neighbour.
  for (int v = 0; v < 256; ++v) {
    const int whole = v / 16, rest = v % 16;
    const int expected = rest < 8 ? whole : rest > 8 ? whole + 1 : (whole % 2 == 0 ? whole : whole + 1);
    EXPECT_EQ(file[900 + static_cast<std::size_t>(v)], expected) << v;
  }
}

struct PixelByteCase {
  int mode;
  bool noPaletteConversion;
  std::vector<int> pixels;  // drawn down the first column
  std::vector<int> bytes;   // expected first bytes of the first icon
};

void PrintTo(const PixelByteCase& c, std::ostream* os) {
  *os << "mode " << c.mode << (c.noPaletteConversion ? " N" : "");
}

class PixelByteByMode : public IconFileWriterTest, public ::testing::WithParamInterface<PixelByteCase> {};

TEST_P(PixelByteByMode, WritesTheByteForEachPixelValue) {
  const PixelByteCase& c = GetParam();
  screen.setDisplayMode(c.mode);
  for (std::size_t i = 0; i < c.pixels.size(); ++i) screen.setPixel(0, static_cast<int>(i), c.pixels[i]);
  write(withFlags(c.mode, false, false, c.noPaletteConversion), ScanArea{0, 0, 30, 30});
  const IconBytes& file = files.contents("PICTURE.ico");
  ASSERT_EQ(file.size(), 1800u);
  for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(file[900 + i], c.bytes[i]) << i;
}

// sampleRemap: entry v is (5 v + 9) mod 16.
INSTANTIATE_TEST_SUITE_P(IconFileWriter, PixelByteByMode,
                         ::testing::Values(PixelByteCase{13, false, {0, 1, 2, 200, 255}, {9, 14, 3, 1, 4}},
                                           PixelByteCase{12, false, {0, 1, 7, 15}, {9, 14, 12, 4}},
                                           PixelByteCase{12, true, {0, 1, 7, 15}, {0, 1, 7, 15}},
                                           PixelByteCase{11, false, {0, 1}, {9, 14}},
                                           PixelByteCase{11, true, {0, 1, 1, 0}, {0, 1, 1, 0}}),
                         testing::PrintedName());

TEST_F(IconFileWriterTest, AScanThatFillsAFileExactlyLeavesAFileOfOnlyZeroBytes) {
  drawPattern(13);
  write(withFlags(13), ScanArea{0, 0, 300, 180});  // 6 bands of 10 icons
  const IconBytes icons = testing::expectedForwardIcons(shown(), throughRemap(), 0, 0, 10, 6);
  EXPECT_EQ(files.contents("PICTURE.ico"), testing::iconFile(icons, 0, 60));
  EXPECT_EQ(files.contents("PICTUR1.ico"), zeros(900));
  EXPECT_EQ(files.files().size(), 2u);
  EXPECT_EQ(pixelCount, 0);
  EXPECT_EQ(fileCounter, 1);
}

TEST_F(IconFileWriterTest, AOneCharacterBaseNameGivesNumberedNamesOfDigitsOnly) {
  drawPattern(13);
  write(withFlags(13), ScanArea{0, 0, 300, 200}, "P");
  EXPECT_EQ(names(), (std::vector<std::string>{"1.ico", "P.ico"}));
  EXPECT_EQ(files.contents("1.ico").size(), 900u + 9000);
}

TEST_F(IconFileWriterTest, TheTenthNumberedFileHasTwoDigits) {
  // 30 bands of 21 icons, most of them below the screen: 630 icons.
  drawPattern(12);
  write(withFlags(12), ScanArea{0, 0, 630, 900});
  std::vector<std::string> expected{"PICTURE.ico"};
  for (int k = 1; k <= 10; ++k) expected.push_back("PICTUR" + std::to_string(k) + ".ico");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(files.contents("PICTUR" + std::to_string(k) + ".ico").size(), 54900u) << k;
  EXPECT_EQ(files.contents("PICTUR10.ico").size(), 900u + 30 * 900);
}

TEST_F(IconFileWriterTest, Mode12DefaultAreaGives231IconsInFourFiles) {
  drawPattern(12);
  write(withFlags(12), ScanArea{0, 0, 630, 330});
  const IconBytes icons = testing::expectedForwardIcons(shown(), throughRemap(), 0, 0, 21, 11);
  EXPECT_EQ(files.contents("PICTURE.ico"), testing::iconFile(icons, 0, 60));
  EXPECT_EQ(files.contents("PICTUR1.ico"), testing::iconFile(icons, 60, 60));
  EXPECT_EQ(files.contents("PICTUR2.ico"), testing::iconFile(icons, 120, 60));
  EXPECT_EQ(files.contents("PICTUR3.ico"), testing::iconFile(icons, 180, 51));
  EXPECT_EQ(files.files().size(), 4u);
}

// Modes 12 and 11 take whole blocks of columns at once where a band lies on
// the screen: areas that start at any column, run off either side or below
// the screen, and end part-way through a block read what the per-pixel
// model reads.
struct ScanCase {
  const char* name;
  int mode;
  std::int16_t left, top;
  int cellsPerBand, bands;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class IconScan : public IconFileWriterTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(IconScan, ReadsWhatThePerPixelModelReads) {
  const ScanCase& c = GetParam();
  drawPattern(c.mode);
  const auto right = static_cast<std::int16_t>(c.left + 30 * c.cellsPerBand);
  const auto bottom = static_cast<std::int16_t>(c.top + 30 * c.bands);
  write(withFlags(c.mode), ScanArea{c.left, c.top, right, bottom});
  const IconBytes icons =
      testing::expectedForwardIcons(shown(), throughRemap(), c.left, c.top, c.cellsPerBand, c.bands);
  EXPECT_EQ(files.contents("PICTURE.ico"),
            testing::iconFile(icons, 0, static_cast<std::size_t>(c.cellsPerBand * c.bands)));
}

INSTANTIATE_TEST_SUITE_P(IconFileWriter, IconScan,
                         ::testing::Values(ScanCase{"Mode12FromAnOddColumn", 12, 7, 30, 19, 2},
                                           ScanCase{"Mode11FromAnOddColumn", 11, 7, 30, 19, 2},
                                           ScanCase{"Mode11WholeWidth", 11, 0, 0, 21, 2},
                                           ScanCase{"Mode12PartlyLeftOfTheScreen", 12, -45, 0, 20, 2},
                                           ScanCase{"Mode11PartlyRightOfTheScreen", 11, 400, 60, 12, 2},
                                           ScanCase{"Mode12PartlyBelowTheScreen", 12, 0, 450, 21, 2}),
                         [](const ::testing::TestParamInfo<ScanCase>& scan) { return std::string(scan.param.name); });

TEST_F(IconFileWriterTest, BackwardsStartsAtTheBottomRightPixelAndTurnsTheIconsHalfATurn) {
  drawPattern(13);
  const ScanArea area{30, 20, 150, 110};  // 4 cells wide, 3 bands
  write(withFlags(13, true), area);
  const IconBytes& file = files.contents("PICTURE.ico");
  ASSERT_EQ(file.size(), 900u + 12 * 900);
  EXPECT_EQ(file[900], remap[static_cast<std::size_t>(pattern(150, 110, 256))]);

  // Icon k of band b and cell column j: byte 30 c + r is the pixel at
  // (right - 30 j - c, bottom - 30 b - r); so columns left + 1 to right and
  // rows bottom - 89 to bottom.
  IconBytes expected = zeros(900);
  for (int band = 0; band < 3; ++band)
    for (int cell = 0; cell < 4; ++cell)
      for (int c = 0; c < 30; ++c)
        for (int r = 0; r < 30; ++r)
          expected.push_back(static_cast<std::uint8_t>(
              remap[static_cast<std::size_t>(pattern(150 - 30 * cell - c, 110 - 30 * band - r, 256))]));
  EXPECT_EQ(file, expected);
}

TEST_F(IconFileWriterTest, BackwardsEqualsAForwardScanOfThePictureTurnedHalfATurn) {
  const ScanArea area{30, 20, 150, 110};
  drawPattern(13);
  write(withFlags(13, true), area);
  const IconBytes backwards = files.contents("PICTURE.ico");

  // The same picture turned about the area's centre: (x, y) shows the pixel
  // of (left + right - x, top + bottom - y).
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) screen.setPixel(x, y, pattern(180 - x, 130 - y, 256));
  write(withFlags(13), area);
  EXPECT_EQ(files.contents("PICTURE.ico"), backwards);
}

TEST_F(IconFileWriterTest, OptionSTakesEverySecondColumnAndRowOfA60Square) {
  drawPattern(13);
  write(withFlags(13, false, true), ScanArea{0, 0, 120, 120});  // 2 bands of 2 icons
  const IconBytes icons = testing::expectedForwardIcons(shown(), throughRemap(), 0, 0, 2, 2, true);
  EXPECT_EQ(files.contents("PICTURE.ico"), testing::iconFile(icons, 0, 4));
}

TEST_F(IconFileWriterTest, OptionSWithAnOddStartingColumnWritesNoPixelByte) {
  drawPattern(13);
  write(withFlags(13, false, true), ScanArea{1, 0, 121, 120});
  EXPECT_EQ(files.contents("PICTURE.ico"), zeros(900));
  write(withFlags(13, true, true), ScanArea{0, 0, 121, 120});  // backwards from column 121
  EXPECT_EQ(files.contents("PICTURE.ico"), zeros(900));
  EXPECT_EQ(files.files().size(), 1u);
}

TEST_F(IconFileWriterTest, OptionSBackwardsAboveTheScreenWritesNegativeOddRows) {
  drawPattern(13);
  // Height 90: 2 bands of 60 rows upwards from row 90, the second one from
  // row 30 to row -29. Columns 60, 58, ..., 2 (30 of them) in each band.
  write(withFlags(13, true, true), ScanArea{0, 0, 60, 90});
  IconBytes expected = zeros(900);
  const auto byteAt = [this](int x, int y) {
    return static_cast<std::uint8_t>(remap[static_cast<std::size_t>(y < 0 ? 0 : pattern(x, y, 256))]);
  };
  for (int x = 60; x >= 2; x -= 2)  // first band: even rows 90 down to 32
    for (int y = 90; y >= 32; y -= 2) expected.push_back(byteAt(x, y));
  for (int x = 60; x >= 2; x -= 2) {  // second band: even rows 30 down to 0, then every row -1 to -29
    for (int y = 30; y >= 0; y -= 2) expected.push_back(byteAt(x, y));
    for (int y = -1; y >= -29; --y) expected.push_back(byteAt(x, y));
  }
  ASSERT_EQ(expected.size(), 900u + 30 * 30 + 30 * (16 + 29));
  EXPECT_EQ(files.contents("PICTURE.ico"), expected);
}

TEST_F(IconFileWriterTest, AnInvertedAreaReadsNoPixel) {
  drawPattern(13);
  for (const ScanArea& area : {ScanArea{200, 0, 120, 90}, ScanArea{0, 90, 120, 30}, ScanArea{120, 120, 120, 120}}) {
    for (bool backwards : {false, true}) {
      files = MemoryFileSystem{};
      write(withFlags(13, backwards), area);
      EXPECT_EQ(files.contents("PICTURE.ico"), zeros(900)) << area.left << "," << area.top << " " << backwards;
      EXPECT_EQ(files.files().size(), 1u);
    }
  }
}

TEST_F(IconFileWriterTest, AWidthNotAMultipleOf30RunsOnIntoTheNextBand) {
  drawPattern(13);
  write(withFlags(13), ScanArea{0, 0, 45, 60});
  // Band after band, column after column, row after row: 2 bands of 45
  // columns, 2700 bytes, three icons; the second takes columns 30 to 44 of
  // the first band and 0 to 14 of the second.
  IconBytes expected = zeros(900);
  for (int band = 0; band < 2; ++band)
    for (int x = 0; x < 45; ++x)
      for (int y = 30 * band; y < 30 * band + 30; ++y)
        expected.push_back(static_cast<std::uint8_t>(remap[static_cast<std::size_t>(pattern(x, y, 256))]));
  const IconBytes& file = files.contents("PICTURE.ico");
  EXPECT_EQ(file, expected);
  ASSERT_EQ(file.size(), 900u + 2700);
  // Byte 0 of the second icon is column 30, row 0; byte 450 is column 0, row 30.
  EXPECT_EQ(file[1800], remap[static_cast<std::size_t>(pattern(30, 0, 256))]);
  EXPECT_EQ(file[1800 + 450], remap[static_cast<std::size_t>(pattern(0, 30, 256))]);
}

struct BandCountCase {
  std::int16_t bottom;
  bool scale;
  std::size_t bands;
};

void PrintTo(const BandCountCase& c, std::ostream* os) { *os << "height " << c.bottom << (c.scale ? " S" : ""); }

class BandCount : public IconFileWriterTest, public ::testing::WithParamInterface<BandCountCase> {};

TEST_P(BandCount, HeightGivesTheBandCount) {
  const BandCountCase& c = GetParam();
  drawPattern(13);
  write(withFlags(13, false, c.scale), ScanArea{0, 0, c.scale ? std::int16_t{60} : std::int16_t{30}, c.bottom});
  // One icon per band in either case.
  EXPECT_EQ(files.contents("PICTURE.ico").size(), 900 + 900 * c.bands) << c.bottom;
}

// Without S to the nearest, halves to even (75 / 30 = 2.5 gives 2, 105 / 30 =
// 3.5 gives 4); with S the rows that the index lists (height / 60 rounded up).
INSTANTIATE_TEST_SUITE_P(IconFileWriter, BandCount,
                         ::testing::Values(BandCountCase{200, false, 7}, BandCountCase{75, false, 2},
                                           BandCountCase{105, false, 4}, BandCountCase{45, false, 2},
                                           BandCountCase{15, false, 0}, BandCountCase{16, false, 1},
                                           BandCountCase{90, true, 2}, BandCountCase{120, true, 2},
                                           BandCountCase{121, true, 3}, BandCountCase{1, true, 1},
                                           BandCountCase{0, true, 0}),
                         testing::PrintedName());

TEST_F(IconFileWriterTest, TheCountersAreTheProgramWideOnes) {
  drawPattern(13);
  pixelCount = 53999;  // one byte short of a full file
  fileCounter = 4;
  write(withFlags(13), ScanArea{0, 0, 30, 30});
  EXPECT_EQ(files.contents("PICTURE.ico").size(), 901u);
  EXPECT_EQ(files.contents("PICTUR5.ico").size(), 900u + 899);
  EXPECT_EQ(pixelCount, 899);
  EXPECT_EQ(fileCounter, 5);
}

TEST_F(IconFileWriterTest, AnExistingFileIsOverwritten) {
  files.addFile("PICTURE.ico", std::string(70000, 'x'));
  drawPattern(13);
  write(withFlags(13), ScanArea{0, 0, 30, 30});
  EXPECT_EQ(files.contents("PICTURE.ico").size(), 1800u);
}

TEST_F(IconFileWriterTest, AFullDiskRaises61AndKeepsWhatWasWritten) {
  drawPattern(13);
  files.failWritesAfter(54900 + 2000, errorcode::DiskFull);
  IconFileWriter writer(files, screen);
  EXPECT_EQ(
      testing::errorCodeOf([&] {
        writer.writeIconImages(withFlags(13), ScanArea{0, 0, 300, 200}, "PICTURE", remap, pixelCount, fileCounter);
        writer.close();
      }),
      errorcode::DiskFull);
  const IconBytes icons = testing::expectedForwardIcons(shown(), throughRemap(), 0, 0, 10, 7);
  EXPECT_EQ(files.contents("PICTURE.ico"), testing::iconFile(icons, 0, 60));
  const IconBytes& second = files.contents("PICTUR1.ico");
  ASSERT_EQ(second.size(), 2000u);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), testing::iconFile(icons, 60, 10).begin()));
}

TEST_F(IconFileWriterTest, AFileThatCannotBeCreatedRaisesItsCode) {
  drawPattern(13);
  files.failCreates(errorcode::PermissionDenied);
  IconFileWriter writer(files, screen);
  EXPECT_EQ(
      testing::errorCodeOf([&] {
        writer.writeIconImages(withFlags(13), ScanArea{0, 0, 300, 200}, "PICTURE", remap, pixelCount, fileCounter);
      }),
      errorcode::PermissionDenied);
  EXPECT_EQ(presenter.bells, 0);
}

// Where the walk's 16-bit values would leave 16 bits, the bands before that
// point are written, then error 6 is raised, without the bell. Bytes worked
// out by hand: every band here lies off the screen, so each of its 900 steps
// writes the byte of pixel 0.
struct WalkLimitCase {
  const char* name;
  bool backwards;
  ScanArea area;
  std::size_t bandsWritten;
  bool raises;
};
void PrintTo(const WalkLimitCase& c, std::ostream* os) { *os << c.name; }

class WalkLimits : public IconFileWriterTest, public ::testing::WithParamInterface<WalkLimitCase> {};

TEST_P(WalkLimits, BandsBeforeTheLimitAreWrittenThenOverflowIsRaised) {
  const WalkLimitCase& c = GetParam();
  drawPattern(13);
  IconFileWriter writer(files, screen);
  const int code = testing::errorCodeOf(
      [&] { writer.writeIconImages(withFlags(13, c.backwards), c.area, "PICTURE", remap, pixelCount, fileCounter); });
  writer.close();
  EXPECT_EQ(code, c.raises ? errorcode::Overflow : 0);
  EXPECT_EQ(presenter.bells, c.raises ? 0 : 1);
  IconBytes expected(900 + 900 * c.bandsWritten, static_cast<std::uint8_t>(remap[0]));
  std::fill_n(expected.begin(), 900, std::uint8_t{0});
  EXPECT_EQ(files.contents("PICTURE.ico"), expected);
}

INSTANTIATE_TEST_SUITE_P(IconFileWriter, WalkLimits,
                         ::testing::Values(
                             // 47 rows make 2 bands: the first ends at row 32750, the second would at 32780.
                             WalkLimitCase{"SecondBandEndsBeyond", false, {0, 32720, 30, 32767}, 1, true},
                             // Upwards from -32720: the first band ends at -32750, the second would at -32780.
                             WalkLimitCase{"SecondBandEndsBeyondBackwards", true, {0, -32767, 30, -32720}, 1, true},
                             // 27 rows make 1 band, which would end at 32770.
                             WalkLimitCase{"FirstBandEndsBeyond", false, {0, 32740, 30, 32767}, 0, true},
                             WalkLimitCase{"HeightBeyond", false, {0, -20000, 30, 20000}, 0, true},
                             // 40000 columns of 30 steps.
                             WalkLimitCase{"StepsBeyond", false, {-20000, 0, 20000, 30}, 0, true},
                             // No band: the steps are never worked out.
                             WalkLimitCase{"StepsBeyondWithoutABand", false, {-20000, 0, 20000, 0}, 0, false},
                             // Two bands whose ends are within 16 bits, the second at 32767 itself.
                             WalkLimitCase{"LastBandEndsAtTheLimit", false, {0, 32707, 30, 32767}, 2, false}),
                         testing::PrintedName());

TEST_F(IconFileWriterTest, InTextModeTheFirstPixelReadRaisesIllegalFunctionCall) {
  IconFileWriter writer(files, screen);  // the screen starts in text mode
  EXPECT_EQ(testing::errorCodeOf([&] {
              writer.writeIconImages(withFlags(13), ScanArea{0, 0, 30, 30}, "PICTURE", remap, pixelCount, fileCounter);
            }),
            errorcode::IllegalFunctionCall);
  writer.close();
  EXPECT_EQ(files.contents("PICTURE.ico"), zeros(900));
}

// Rows from scanRowsEnd down: changing them changes no byte written; the
// row just above, when it is on the screen, is read.
struct RowsEndCase {
  const char* name;
  int mode;
  bool backwards, scale;
  ScanArea area;
  std::int64_t end;  // worked out by hand from the band rule
};

void PrintTo(const RowsEndCase& c, std::ostream* os) { *os << c.name; }

class ScanRowsEnd : public IconFileWriterTest, public ::testing::WithParamInterface<RowsEndCase> {
 protected:
  // Every file written, by name, with the screen as it is now.
  std::map<std::string, IconBytes> written(const Options& options, const ScanArea& area) {
    MemoryFileSystem scratch;
    std::int32_t count = 0;
    std::int16_t counter = 0;
    IconFileWriter writer(scratch, screen);
    writer.writeIconImages(options, area, "PICTURE", remap, count, counter);
    writer.close();
    return scratch.files();
  }
  // Row y drawn with other colours, each giving another byte.
  void redrawRow(int y) {
    const int colours = screen.mode().colours;
    for (int x = 0; x < screen.mode().width; ++x) screen.setPixel(x, y, (pattern(x, y, colours) + 1) % colours);
  }
};

TEST_P(ScanRowsEnd, RowsFromTheEndDownAreNeverRead) {
  const RowsEndCase& c = GetParam();
  const Options options = withFlags(c.mode, c.backwards, c.scale);
  ASSERT_EQ(scanRowsEnd(options, c.area), c.end);
  drawPattern(c.mode);
  if (c.end == INT64_MAX) {  // the walk raises error 6 on its way
    EXPECT_EQ(testing::errorCodeOf([&] { written(options, c.area); }), errorcode::Overflow);
    return;
  }
  const std::map<std::string, IconBytes> before = written(options, c.area);
  const int height = screen.mode().height;
  for (int y = static_cast<int>(std::max<std::int64_t>(c.end, 0)); y < height; ++y) redrawRow(y);
  EXPECT_EQ(written(options, c.area), before);
  if (c.end > 0 && c.end <= height) {
    // The last row read: option S skips odd rows.
    const auto last = static_cast<int>(c.scale && c.end % 2 == 0 ? c.end - 2 : c.end - 1);
    redrawRow(last);
    EXPECT_NE(written(options, c.area), before);
  }
}

INSTANTIATE_TEST_SUITE_P(IconFileWriter, ScanRowsEnd,
                         ::testing::Values(
                             // 7 bands of 30 from row 0: rows 0-209, the last ten below the screen.
                             RowsEndCase{"Mode13Default", 13, false, false, {0, 0, 300, 200}, 210},
                             RowsEndCase{"Mode12Default", 12, false, false, {0, 0, 630, 330}, 330},
                             // Backwards from row 330 up: row 330 is read, 329 down to 1.
                             RowsEndCase{"Mode12DefaultBackwards", 12, true, false, {0, 0, 630, 330}, 331},
                             // Option S: 6 bands of 60 cover 330 rows.
                             RowsEndCase{"Mode11DefaultScaled", 11, false, true, {0, 0, 630, 330}, 360},
                             RowsEndCase{"Mode12ScaledBackwards", 12, true, true, {30, 30, 330, 300}, 301},
                             // 85 rows make 3 bands (2.83 to the nearest): rows 15-104.
                             RowsEndCase{"Mode12RoundedUp", 12, false, false, {0, 15, 300, 100}, 105},
                             // 44 rows make 1 band (1.47 to the nearest): rows 0-29.
                             RowsEndCase{"Mode12RoundedDown", 12, false, false, {0, 0, 300, 44}, 30},
                             RowsEndCase{"Mode12AtTheScreenBottom", 12, false, false, {60, 300, 630, 480}, 480},
                             // A bottom above the top makes no band: nothing is read.
                             RowsEndCase{"Mode13BottomAboveTop", 13, false, false, {0, 150, 300, 60}, 0},
                             // The walk would leave 16 bits (error 6): every row counts.
                             RowsEndCase{
                                 "Mode12BeyondSixteenBits", 12, false, false, {0, 32740, 30, 32767}, INT64_MAX}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
