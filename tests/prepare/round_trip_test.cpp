// The round trip users rely on: a picture made here, `tessprep`, then the
// real `tesselor PIC 1N` (0N for mode 0, 2G for mode 2). The GIF is read
// back by giflib and the icons by hand; both are compared with a model made
// from the source picture's own colour values.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vips/vips8>

#include "converter/reference_palette.h"
#include "picture_files.h"
#include "support/gif_fixtures.h"
#include "support/icon_expectations.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

struct Screen {
  int width, height;    // the display mode's screen
  int cells, bands;     // of the default scan area 0, 0 to 630, 330 or 300, 200
  const char* letters;  // tesselor's options for a picture in the reference colours
};

Screen screenOf(int mode) {
  if (mode == 0) return {320, 200, 10, 7, "0N"};
  return {640, 480, 21, 11, mode == 1 ? "1N" : "2G"};
}

// The colour index that stands for colour value k in the written GIF: k in
// mode 1; 16 k in mode 0, which option N divides by 16; in mode 2, 0 for
// black and 1 for white.
int indexFor(int mode, int value) {
  if (mode == 0) return 16 * value;
  if (mode == 2) return value == 15 ? 1 : 0;
  return value;
}

// The colour value tesselor writes for a GIF index.
int valueFor(int mode, int index) {
  if (mode == 0) return index % 16 == 0 ? index / 16 : -1;
  if (mode == 2) return index == 1 ? 15 : (index == 0 ? 0 : -1);
  return index;
}

struct Probe {
  int x, y, value;
};

struct RoundTripCase {
  std::string name;
  std::string fileName;
  int mode;
  std::vector<std::string> extraArguments;
  std::function<ColourGrid(const std::filesystem::path&)> make;  // writes the file, gives its colour values
  int width, height;                                             // of the written GIF
  // Exact cases: the GIF holds the colour value of each source pixel (-1 in
  // the grid, transparent, as `transparentValue`). Otherwise only the probes.
  bool exact;
  int transparentValue = 0;
  std::vector<Probe> probes = {};
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

// A pattern of every reference colour in bands and steps, so a pixel moved,
// turned or given the wrong value shows.
ColourGrid everyColour(int width, int height) {
  return makeGrid(width, height, [](int x, int y) { return (x / 7 + 3 * (y / 5)) % 16; });
}

// Blocks of `side` pixels, each of one colour value from `values`.
ColourGrid blocks(int width, int height, int side, std::vector<int> values) {
  return makeGrid(width, height, [=](int x, int y) {
    return values[static_cast<std::size_t>((x / side + 5 * (y / side)) % static_cast<int>(values.size()))];
  });
}

// The centre of every block after shrinking by `factor`.
std::vector<Probe> blockCentres(const ColourGrid& grid, int side, int factor) {
  std::vector<Probe> probes;
  for (int y = side / 2; y < grid.height; y += side) {
    for (int x = side / 2; x < grid.width; x += side) probes.push_back({x / factor, y / factor, grid.at(x, y)});
  }
  return probes;
}

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int word(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

// Every pixel byte of PIC.ico, PI1.ico, ... in order, without the 900 zero
// bytes that start each file.
IconBytes allIconBytes(const ScratchDirectory& directory) {
  IconBytes bytes;
  for (int counter = 0;; ++counter) {
    const std::string name = counter == 0 ? "PIC.ico" : "PI" + std::to_string(counter) + ".ico";
    if (!std::filesystem::exists(directory.path() / name)) break;
    const std::vector<std::uint8_t> file = directory.read(name);
    if (file.size() < 900) break;
    bytes.insert(bytes.end(), file.begin() + 900, file.end());
  }
  return bytes;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, TesselorWritesTheSourceColourValues) {
  const RoundTripCase& c = GetParam();
  ScratchDirectory directory;
  const ColourGrid source = c.make(directory.path() / c.fileName);
  std::vector<std::string> arguments{c.fileName, "PIC.GIF", "--mode", std::to_string(c.mode)};
  arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
  const ProcessResult prepared = runProgram(TESSPREP_BINARY, arguments, directory.path());
  ASSERT_EQ(prepared.status, 0) << prepared.errors;
  EXPECT_EQ(prepared.errors, "");

  // The GIF: GIF87a, aspect 0, the image right after the colour table, at
  // 0, 0, neither interlaced nor with a colour table of its own.
  const std::vector<std::uint8_t> gif = fileBytes(directory.path() / "PIC.GIF");
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  EXPECT_EQ(word(gif, 6), c.width);
  EXPECT_EQ(word(gif, 8), c.height);
  EXPECT_EQ(gif[12], 0) << "aspect byte";
  const std::size_t entries = std::size_t{1} << ((gif[10] & 7) + 1);
  const std::size_t separator = 13 + 3 * entries;
  ASSERT_GT(gif.size(), separator + 10);
  EXPECT_EQ(gif[separator], ',') << "no extension before the image";
  EXPECT_EQ(word(gif, separator + 1), 0);
  EXPECT_EQ(word(gif, separator + 3), 0);
  EXPECT_EQ(gif[separator + 9] & 0xC0, 0) << "no local colour table, not interlaced";
  // Each colour that stands for a colour value is the reference colour once
  // the converter has divided its components by 4.
  for (int value = 0; value < 16; ++value) {
    if (c.mode == 2 && value != 0 && value != 15) continue;
    const std::size_t at = 13 + 3 * static_cast<std::size_t>(indexFor(c.mode, value));
    const ReferenceColour& reference = referenceColourOf(value);
    EXPECT_EQ(gif[at] / 4, reference.red) << "colour value " << value;
    EXPECT_EQ(gif[at + 1] / 4, reference.green) << "colour value " << value;
    EXPECT_EQ(gif[at + 2] / 4, reference.blue) << "colour value " << value;
  }

  const std::vector<std::uint8_t> indices = decodeWithGiflib(gif);
  ASSERT_EQ(indices.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
  const auto gifIndex = [&](int x, int y) { return indices[static_cast<std::size_t>(y * c.width + x)]; };
  if (c.exact) {
    ASSERT_EQ(source.width, c.width);
    ASSERT_EQ(source.height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int value = source.at(x, y) < 0 ? c.transparentValue : source.at(x, y);
        if (gifIndex(x, y) != indexFor(c.mode, value) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel " << x << ", " << y << ": index " << int(gifIndex(x, y)) << ", colour value " << value
                        << " wants " << indexFor(c.mode, value);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  for (const Probe& probe : c.probes) {
    EXPECT_EQ(gifIndex(probe.x, probe.y), indexFor(c.mode, probe.value)) << "at " << probe.x << ", " << probe.y;
  }

  // The converter reads it without a question and writes, pixel for pixel,
  // the colour value of the GIF index there (all of them 0 to 15).
  const Screen screen = screenOf(c.mode);
  const ProcessResult converted = runProgram(TESSELOR_BINARY, {"PIC", screen.letters}, directory.path());
  ASSERT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(converted.output.find("ERROR"), std::string::npos) << converted.output;
  EXPECT_EQ(converted.output.find("WARNING"), std::string::npos) << converted.output;
  const IconBytes icons = allIconBytes(directory);
  for (const std::uint8_t byte : icons) ASSERT_LE(byte, 15);
  const IconBytes expected = expectedForwardIcons(
      [&](int x, int y) {
        if (x >= screen.width || y >= screen.height) return -1;
        if (x >= c.width || y >= c.height) return 0;  // the background, index 0: colour value 0
        return valueFor(c.mode, gifIndex(x, y));
      },
      [](int value) { return static_cast<std::uint8_t>(value); }, 0, 0, screen.cells, screen.bands);
  ASSERT_EQ(icons.size(), expected.size());
  EXPECT_TRUE(icons == expected) << "the icon bytes differ from the GIF's colour values";
}

const ColourGrid kHalves = makeGrid(160, 80, [](int x, int) { return x < 80 ? 10 : 5; });
const ColourGrid kLarge = blocks(1280, 960, 160, {0, 2, 5, 7, 10, 11, 12, 15, 6});
const ColourGrid kLargeForModeZero = blocks(1280, 800, 160, {1, 3, 4, 8, 9, 13, 14});

const RoundTripCase kRoundTrips[] = {
    {"Png8BitRgbSmallerThanTheScreen",
     "photo.png",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(200, 150);
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     200,
     150,
     true},
    {"Png16BitRgbaTransparentOnBlack",
     "alpha.png",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid =
           makeGrid(640, 480, [](int x, int y) { return (x / 40 + y / 40) % 3 == 0 ? -1 : (x / 9) % 16; });
       writePng(path, grid, PngKind::Rgba16);
       return grid;
     },
     640,
     480,
     true,
     0},
    {"Png16BitRgbaTransparentOnTheBackgroundGiven",
     "alpha.png",
     1,
     {"--background", "244,244,244"},
     [](const auto& path) {
       ColourGrid grid = makeGrid(320, 240, [](int x, int y) { return (x + y) % 50 < 20 ? -1 : (y / 3) % 16; });
       writePng(path, grid, PngKind::Rgba16);
       return grid;
     },
     320,
     240,
     true,
     15},
    {"GreyPng",
     "grey.png",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid = makeGrid(300, 200, [](int x, int y) {
         const int greys[] = {0, 13, 14, 15};
         return greys[(x / 11 + y / 13) % 4];
       });
       writePng(path, grid, PngKind::Grey8);
       return grid;
     },
     300,
     200,
     true},
    {"PalettePngInModeZero",
     "palette.png",
     0,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(320, 200);
       writePng(path, grid, PngKind::Palette8);
       return grid;
     },
     320,
     200,
     true},
    {"Png8BitRgbInModeZero",
     "photo.png",
     0,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(250, 180);
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     250,
     180,
     true},
    {"Gif89aAnimationGivesItsFirstFrame",
     "moving.gif",
     1,
     {},
     [](const auto& path) {
       ColourGrid first = everyColour(300, 200);
       writeGifAnimation(path, first, makeGrid(300, 200, [](int, int) { return 11; }));
       return first;
     },
     300,
     200,
     true},
    {"LosslessWebp",
     "photo.webp",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(240, 180);
       writeLosslessWebp(path, grid);
       return grid;
     },
     240,
     180,
     true},
    {"Tiff",
     "photo.tif",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(240, 180);
       writeTiff(path, grid);
       return grid;
     },
     240,
     180,
     true},
    // Lab (like CMYK) is fitted in its own colour space, then converted.
    {"LabTiff",
     "lab.tif",
     1,
     {},
     [](const auto& path) {
       ColourGrid grid = everyColour(240, 180);
       writeLabTiff(path, grid);
       return grid;
     },
     240,
     180,
     true},
    {"LargerLabTiffShrunkToTheScreen",
     "large.tif",
     1,
     {},
     [](const auto& path) {
       writeLabTiff(path, kLarge);
       return kLarge;
     },
     640,
     480,
     false,
     0,
     blockCentres(kLarge, 160, 2)},
    {"LabTiffCroppedToFillTheScreen",
     "wide.tif",
     1,
     {"--crop"},
     [](const auto& path) {
       ColourGrid grid = makeGrid(1920, 960, [](int x, int) { return x < 640 ? 10 : (x < 1280 ? 6 : 11); });
       writeLabTiff(path, grid);
       return grid;
     },
     640,
     480,
     false,
     0,
     {{80, 240, 10}, {320, 240, 6}, {560, 240, 11}}},
    {"BlackAndWhiteInModeTwo",
     "ink.png",
     2,
     {},
     [](const auto& path) {
       ColourGrid grid = makeGrid(400, 300, [](int x, int y) { return (x / 6 + y / 4) % 2 == 0 ? 0 : 15; });
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     400,
     300,
     true},
    {"ColoursInModeTwoBecomeBlackAndWhite",
     "colours.png",
     2,
     {},
     [](const auto& path) {
       ColourGrid grid = blocks(640, 480, 80, {0, 15, 2, 11});
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     640,
     480,
     false,
     0,
     {{40, 40, 0}, {120, 40, 15}}},
    {"JpegTurnedUprightByItsOrientationTag",
     "camera.jpg",
     1,
     {},
     [](const auto& path) {
       writeJpeg(path, kHalves, 6);  // 6: turn a quarter clockwise to show
       return kHalves;
     },
     80,
     160,
     false,
     0,
     {{40, 40, 10}, {40, 120, 5}}},
    {"LargerPictureShrunkToTheScreen",
     "large.png",
     1,
     {},
     [](const auto& path) {
       writePng(path, kLarge, PngKind::Rgb8);
       return kLarge;
     },
     640,
     480,
     false,
     0,
     blockCentres(kLarge, 160, 2)},
    {"LargerPictureShrunkToTheModeZeroScreen",
     "large.png",
     0,
     {},
     [](const auto& path) {
       writePng(path, kLargeForModeZero, PngKind::Rgb8);
       return kLargeForModeZero;
     },
     320,
     200,
     false,
     0,
     blockCentres(kLargeForModeZero, 160, 4)},
    {"EnlargedWhenAsked",
     "small.png",
     1,
     {"--enlarge"},
     [](const auto& path) {
       ColourGrid grid = blocks(160, 120, 40, {3, 12, 14});
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     640,
     480,
     false,
     0,
     {{80, 80, 3}, {240, 80, 12}, {400, 80, 14}}},
    {"CroppedToFillTheScreen",
     "wide.png",
     1,
     {"--crop"},
     [](const auto& path) {
       // 1920 x 960 shrinks by 2 to 960 x 480; the middle 640 columns stay,
       // so the first colour's edge lands at 160 and the last's at 480.
       ColourGrid grid = makeGrid(1920, 960, [](int x, int) { return x < 640 ? 10 : (x < 1280 ? 6 : 11); });
       writePng(path, grid, PngKind::Rgb8);
       return grid;
     },
     640,
     480,
     false,
     0,
     {{80, 240, 10}, {320, 240, 6}, {560, 240, 11}}},
    {"FittedIntoTheSizeGiven",
     "large.png",
     1,
     {"--size", "320x320"},
     [](const auto& path) {
       writePng(path, kLarge, PngKind::Rgb8);
       return kLarge;
     },
     320,
     240,
     false,
     0,
     blockCentres(kLarge, 160, 4)},
};

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tesselor::testing
