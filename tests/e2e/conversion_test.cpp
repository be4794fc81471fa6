// Whole conversions of pictures from a real encoder, compared with icon bytes
// worked out here from giflib's own decoding of the same picture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "support/converter_harness.h"
#include "support/gif_fixtures.h"
#include "support/param_names.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using namespace tesselor::testing;

struct ModeFacts {
  int width, height, right, bottom;  // screen size; default scan area 0, 0, right, bottom
};
ModeFacts factsOf(int mode) {
  if (mode == 13) return {320, 200, 300, 200};
  return {640, 480, 630, 330};
}

// What the mode shows of a colour number.
int shown(int mode, int colour) {
  if (mode == 12) return colour > 15 ? 15 : colour;
  if (mode == 11) return colour != 0 ? 1 : 0;
  return colour;
}

// The grey a colour goes to: its level (the mean of its 6-bit components)
// by the ranges 0-10, 11-28, 29-50 and 51-63.
int greyOf(const Colour& colour) {
  const int sum = colour.red / 4 + colour.green / 4 + colour.blue / 4;
  const int level = static_cast<int>(std::lround(sum / 3.0));
  return level <= 10 ? 0 : level <= 28 ? 13 : level <= 50 ? 14 : 15;
}

struct Expected {
  std::map<std::string, Bytes> files;
};

// The icon files of a conversion of `picture` in `mode` with the letters
// `options` (from G, N, B, S), over the mode's default scan area.
Expected expectedConversion(const Picture& picture, const Bytes& gif, int mode, const std::string& options) {
  const bool grey = options.find('G') != std::string::npos;
  const bool none = options.find('N') != std::string::npos;
  const bool backwards = options.find('B') != std::string::npos;
  const bool scale = options.find('S') != std::string::npos;
  const ModeFacts facts = factsOf(mode);

  // The screen as it should look after decoding: the background box, then
  // the image where giflib puts its pixels.
  std::vector<int> screen(static_cast<std::size_t>(facts.width) * static_cast<std::size_t>(facts.height), 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(facts.width) + static_cast<std::size_t>(x)] =
          shown(mode, picture.backgroundIndex);
  const std::vector<std::uint8_t> indices = decodeWithGiflib(gif);
  EXPECT_EQ(indices.size(), picture.indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const int x = picture.left + static_cast<int>(i) % picture.width;
    const int y = picture.top + static_cast<int>(i) / picture.width;
    if (x < facts.width && y < facts.height)
      screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(facts.width) + static_cast<std::size_t>(x)] =
          shown(mode, indices[i]);
  }
  std::function<int(int, int)> pixelAt = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= facts.width || y >= facts.height) return -1;
    return screen[static_cast<std::size_t>(y) * static_cast<std::size_t>(facts.width) + static_cast<std::size_t>(x)];
  };
  std::function<std::uint8_t(int)> byteFor = [&](int value) -> std::uint8_t {
    if (none) return static_cast<std::uint8_t>(mode == 13 ? std::nearbyint(value / 16.0) : value);
    if (!grey) return 0;
    if (value >= static_cast<int>(picture.colours.size())) return 0;
    return static_cast<std::uint8_t>(greyOf(picture.colours[static_cast<std::size_t>(value)]));
  };
  // The pixel bytes in scan order: band by band (30 rows, with S 60); in a
  // band column by column across the width (with S every second column); in
  // a column row by row. Without B from the top left corner, with B from the
  // bottom right one, moving up and left. With S, positive odd rows and
  // columns are not written (negative ones are). A width that is not a whole
  // number of icons runs on into the next band.
  const int side = scale ? 60 : 30;
  const int step = scale ? 2 : 1;
  const int direction = backwards ? -1 : 1;
  const int bands = scale ? (facts.bottom + 59) / 60 : static_cast<int>(std::nearbyint(facts.bottom / 30.0));
  const int columns = facts.right * 30 / side;
  const auto skipped = [&](int coordinate) { return scale && coordinate > 0 && coordinate % 2 == 1; };
  Bytes pixels;
  for (int band = 0; band < bands; ++band) {
    const int bandStart = backwards ? facts.bottom - side * band : side * band;
    for (int column = 0; column < columns; ++column) {
      const int x = backwards ? facts.right - step * column : step * column;
      for (int row = 0; row < side; ++row) {
        const int y = bandStart + direction * row;
        if (skipped(x) || skipped(y)) continue;
        const int value = pixelAt(x, y);
        pixels.push_back(byteFor(value < 0 ? 0 : value));
      }
    }
  }
  Expected expected;
  for (std::size_t first = 0, file = 0;; first += 54000, ++file) {
    const std::string name = file == 0 ? "PIC.ico" : "PI" + std::to_string(file) + ".ico";
    const std::size_t count = std::min<std::size_t>(54000, pixels.size() - first);
    Bytes contents(900, 0);
    contents.insert(contents.end(), pixels.begin() + static_cast<std::ptrdiff_t>(first),
                    pixels.begin() + static_cast<std::ptrdiff_t>(first + count));
    expected.files[name] = contents;
    if (count < 54000) break;
  }
  return expected;
}

struct ConversionCase {
  const char* name;
  int mode;
  const char* options;  // without the mode letter
  int width, height, bits, left, top;
  bool flat;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, IconFilesHoldThePictureAsGiflibDecodesIt) {
  const ConversionCase& c = GetParam();
  Picture picture = c.flat ? flatPicture(c.width, c.height, c.bits, 3) : photoLikePicture(c.width, c.height, c.bits, 5);
  picture.left = c.left;
  picture.top = c.top;
  picture.backgroundIndex = 2 % (1 << c.bits);
  const Bytes gif = encodeWithGiflib(picture);
  const char modeLetter = c.mode == 13 ? '0' : c.mode == 12 ? '1' : '2';
  const std::string options = std::string(1, modeLetter) + c.options;

  ConverterHarness harness;
  harness.files.addFile("pic.gif", gif);
  ASSERT_EQ(harness.run("pic " + options), 0) << harness.presenter.transcript;
  const Expected expected = expectedConversion(picture, gif, c.mode, options);
  for (const auto& [name, bytes] : expected.files) {
    ASSERT_TRUE(harness.files.contains(name)) << name << "\n" << harness.presenter.transcript;
    EXPECT_TRUE(harness.files.contents(name) == bytes) << name;
  }
  // Exactly the icon files, the index and the picture: nothing else.
  EXPECT_EQ(harness.files.files().size(), expected.files.size() + 2);
  EXPECT_TRUE(harness.files.contains("PIC.TIX"));
  EXPECT_TRUE(harness.presenter.transcript.ends_with(
      "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n\n"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, Conversion, ::testing::Values(
    //             name                      mode opts   w    h  bits left top flat
    ConversionCase{"Mode13Grey256",           13, "G",  320, 200, 8,  0,   0, false},
    ConversionCase{"Mode13None256",           13, "N",  320, 200, 8,  0,   0, false},
    ConversionCase{"Mode13GreyBackwards",     13, "GB", 320, 200, 8,  0,   0, false},
    ConversionCase{"Mode13NoneScale",         13, "NS", 300, 180, 8, 10,   7, false},
    ConversionCase{"Mode13GreyBackScale",     13, "GBS",200, 150, 4, 40,  20, false},
    ConversionCase{"Mode13NoneWideImage",     13, "N",  700, 120, 8,  0,   0, false},
    ConversionCase{"Mode12Grey16",            12, "G",  640, 480, 4,  0,   0, false},
    ConversionCase{"Mode12None16",            12, "N",  640, 480, 4,  0,   0, false},
    ConversionCase{"Mode12None256Clipped",    12, "N",  640, 480, 8,  0,   0, false},
    ConversionCase{"Mode12GreyBackScale",     12, "GBS",500, 400, 4, 30,  15, false},
    ConversionCase{"Mode12NoneGreyFlat",      12, "NG", 640, 480, 4,  0,   0, true},
    ConversionCase{"Mode11Grey2",             11, "G",  640, 480, 1,  0,   0, false},
    ConversionCase{"Mode11None16",            11, "N",  640, 480, 4,  0,   0, false},
    ConversionCase{"Mode11NoneBackwards",     11, "NB", 600, 300, 1,  5,   5, false},
    ConversionCase{"Mode11GreyScale",         11, "GS", 640, 480, 2,  0,   0, true}), testing::PrintedName());
// clang-format on

TEST(Conversion, TheRealBinaryLeavesExactlyTheIconFilesAndTheIndex) {
  ScratchDirectory scratch;
  const Picture picture = photoLikePicture(640, 480, 4, 9);
  const Bytes gif = encodeWithGiflib(picture);
  scratch.write("pic.gif", std::vector<unsigned char>(gif.begin(), gif.end()));
  const ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "1G"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(scratch.list(),
            (std::vector<std::string>{"PI1.ico", "PI2.ico", "PI3.ico", "PIC.TIX", "PIC.ico", "pic.gif"}));
  const Expected expected = expectedConversion(picture, gif, 12, "1G");
  for (const auto& [name, bytes] : expected.files) {
    const auto written = scratch.read(name);
    EXPECT_TRUE(Bytes(written.begin(), written.end()) == bytes) << name;
  }
  EXPECT_EQ(scratch.read("PIC.TIX").size(), 231u * 36u);
  const std::string banner = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n";
  const std::string title = "Tessellor V1.01  Icon utility for Orlavenix\n";
  // The closing sequence clears the screen, which ends the dots' line.
  EXPECT_EQ(result.output, banner + "\n" + title + "\n" + banner + "Converting palette...\n" + std::string(16, '.') +
                               "\n" + banner + "\n" + title + "\n" + banner + "\n\n");
}

TEST(Conversion, AReaderThatGoesAwayDoesNotStopTheConversion) {
  ScratchDirectory scratch;
  Bytes gif = encodeWithGiflib(photoLikePicture(640, 480, 4, 9));
  // As GIF89a, the converter asks whether to go on and shows all it printed
  // before it waits for the answer: the reader takes 10 bytes and goes, and
  // everything printed after the answer goes nowhere.
  gif[4] = '9';
  scratch.write("pic.gif", std::vector<unsigned char>(gif.begin(), gif.end()));
  const std::string command = std::string("(sleep 0.3; echo Y) | '") + TESSELOR_BINARY + "' PIC 1G | head -c 10";
  const ProcessResult result = runProgram("/bin/sh", {"-c", command}, scratch.path());
  EXPECT_EQ(result.output.size(), 10u);
  EXPECT_EQ(scratch.list(),
            (std::vector<std::string>{"PI1.ico", "PI2.ico", "PI3.ico", "PIC.TIX", "PIC.ico", "pic.gif"}));
  EXPECT_EQ(scratch.read("PIC.TIX").size(), 231u * 36u);
}

}  // namespace
}  // namespace tesselor
