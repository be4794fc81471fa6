// Whole conversions of pictures from a real encoder: every icon the index
// lists is compared, byte by byte, with giflib's own decoding of the picture
// at the place the index gives it; and the bundled sample, converted with
// several option sets, is compared with golden digests checked by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "support/converter_harness.h"
#include "support/gif_fixtures.h"
#include "support/param_names.h"
#include "support/process_runner.h"
#include "support/sha256.h"

namespace tesselor {
namespace {

using namespace tesselor::testing;

// The grey a colour goes to: its level (the mean of its 6-bit components)
// by the ranges 0-10, 11-28, 29-50 and 51-63.
int greyOf(const Colour& colour) {
  const int sum = colour.red / 4 + colour.green / 4 + colour.blue / 4;
  const int level = static_cast<int>(std::lround(sum / 3.0));
  return level <= 10 ? 0 : level <= 28 ? 13 : level <= 50 ? 14 : 15;
}

// One icon index record: the icon's place in the converted picture, its
// number within its file and the file's name.
struct IndexRecord {
  int x, y, number;
  std::string file;
};

std::vector<IndexRecord> readIndex(const Bytes& index) {
  std::vector<IndexRecord> records;
  for (std::size_t at = 0; at + 36 <= index.size();) {
    IndexRecord record;
    record.x = static_cast<std::int16_t>(index[at] | index[at + 1] << 8);
    record.y = static_cast<std::int16_t>(index[at + 2] | index[at + 3] << 8);
    record.number = index[at + 4];
    const std::size_t length = index[at + 13];
    record.file.assign(index.begin() + static_cast<std::ptrdiff_t>(at + 14),
                       index.begin() + static_cast<std::ptrdiff_t>(at + 14 + length));
    records.push_back(record);
    at += 24 + std::max<std::size_t>(length, 12);
  }
  return records;
}

struct ConversionCase {
  const char* name;
  int mode;
  const char* options;  // without the mode letter
  int width, height, bits, left, top;
  bool flat;
  // Hand-given facts of the mode: the screen, the default scan area 0, 0,
  // right, bottom, and the last colour number it shows (higher ones show
  // as that one).
  int screenWidth, screenHeight, right, bottom, lastColour;
};

void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// The index lists every icon with its place: byte 30 c + r of an icon is
// the pixel in its column c and row r, counted from the scan's corner (the
// bottom right one with option B, the picture turned half a turn); with
// option S each place counts two screen pixels, and so does each step within
// the icon. Where the screen shows the picture giflib's colour number is
// expected, the background box's elsewhere within 320 x 200, 0 beyond it and
// for pixels off the screen.
TEST_P(Conversion, EveryIconHoldsThePictureWhereTheIndexPlacesIt) {
  const ConversionCase& c = GetParam();
  Picture picture = c.flat ? flatPicture(c.width, c.height, c.bits, 3) : photoLikePicture(c.width, c.height, c.bits, 5);
  picture.left = c.left;
  picture.top = c.top;
  picture.backgroundIndex = 2 % (1 << c.bits);
  const Bytes gif = encodeWithGiflib(picture);
  const std::vector<std::uint8_t> indices = decodeWithGiflib(gif);
  ASSERT_EQ(indices.size(), picture.indices.size());
  const std::string letters = c.options;
  const bool none = letters.find('N') != std::string::npos;
  const bool backwards = letters.find('B') != std::string::npos;
  const int unit = letters.find('S') != std::string::npos ? 2 : 1;
  const char modeLetter = c.mode == 13 ? '0' : c.mode == 12 ? '1' : '2';

  ConverterHarness harness;
  harness.files.addFile("pic.gif", gif);
  ASSERT_EQ(harness.run("pic " + std::string(1, modeLetter) + letters), 0) << harness.presenter.transcript;

  const auto screenPixel = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= c.screenWidth || y >= c.screenHeight) return 0;
    int colour = 0;
    const int px = x - picture.left, py = y - picture.top;
    if (px >= 0 && py >= 0 && px < picture.width && py < picture.height) {
      colour = indices[static_cast<std::size_t>(py) * static_cast<std::size_t>(picture.width) +
                       static_cast<std::size_t>(px)];
    } else if (x <= 319 && y <= 199) {
      colour = picture.backgroundIndex;
    }
    return std::min(colour, c.lastColour);
  };
  const auto byteFor = [&](int value) -> std::uint8_t {
    if (none) return static_cast<std::uint8_t>(c.mode == 13 ? std::nearbyint(value / 16.0) : value);
    if (value >= static_cast<int>(picture.colours.size())) return 0;
    return static_cast<std::uint8_t>(greyOf(picture.colours[static_cast<std::size_t>(value)]));
  };
  const auto fileNamed = [&](const std::string& name) -> const Bytes* {
    for (const auto& [file, bytes] : harness.files.files()) {
      if (sameIgnoringCase(file, name)) return &bytes;
    }
    return nullptr;
  };

  const std::vector<IndexRecord> records = readIndex(harness.files.contents("PIC.TIX"));
  ASSERT_FALSE(records.empty());
  std::size_t icons = 0;
  for (const IndexRecord& record : records) {
    const Bytes* file = fileNamed(record.file);
    ASSERT_NE(file, nullptr) << record.file;
    const std::size_t start = 900 * static_cast<std::size_t>(record.number);
    ASSERT_GE(file->size(), start + 900) << record.file << " " << record.number;
    for (int column = 0; column < 30; ++column) {
      for (int row = 0; row < 30; ++row) {
        const int dx = unit * (record.x + column), dy = unit * (record.y + row);
        const int value = backwards ? screenPixel(c.right - dx, c.bottom - dy) : screenPixel(dx, dy);
        ASSERT_EQ((*file)[start + static_cast<std::size_t>(30 * column + row)], byteFor(value))
            << record.file << " icon " << record.number << " at " << record.x << ", " << record.y << " column "
            << column << " row " << row;
      }
    }
    ++icons;
  }
  // Nothing beyond the listed icons: the files hold 900 zero bytes each and
  // one icon a record.
  std::size_t stored = 0;
  for (const auto& [name, bytes] : harness.files.files()) {
    if (name.ends_with(".ico")) stored += bytes.size() / 900 - 1;
  }
  EXPECT_EQ(stored, icons);
  EXPECT_TRUE(harness.presenter.transcript.ends_with(
      "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n\n"));
}

// Scan areas whose width holds whole icons (with option S, whole 60-pixel
// squares), so that every icon stored is one the index lists.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, Conversion, ::testing::Values(
    //             name                      mode opts   w    h  bits left top flat  screen    right bottom last
    ConversionCase{"Mode13Grey256",           13, "G",  320, 200, 8,  0,   0, false, 320, 200, 300, 200, 255},
    ConversionCase{"Mode13None256",           13, "N",  320, 200, 8,  0,   0, false, 320, 200, 300, 200, 255},
    ConversionCase{"Mode13GreyBackwards",     13, "GB", 320, 200, 8,  0,   0, false, 320, 200, 300, 200, 255},
    ConversionCase{"Mode13NoneScale",         13, "NS", 300, 180, 8, 10,   7, false, 320, 200, 300, 200, 255},
    ConversionCase{"Mode13NoneWideImage",     13, "N",  700, 120, 8,  0,   0, false, 320, 200, 300, 200, 255},
    ConversionCase{"Mode12Grey16",            12, "G",  640, 480, 4,  0,   0, false, 640, 480, 630, 330, 15},
    ConversionCase{"Mode12None16",            12, "N",  640, 480, 4,  0,   0, false, 640, 480, 630, 330, 15},
    ConversionCase{"Mode12None256Shown",      12, "N",  640, 480, 8,  0,   0, false, 640, 480, 630, 330, 15},
    ConversionCase{"Mode12GreyBackwards",     12, "GB", 500, 400, 4, 30,  15, false, 640, 480, 630, 330, 15},
    ConversionCase{"Mode12NoneGreyFlat",      12, "NG", 640, 480, 4,  0,   0, true,  640, 480, 630, 330, 15},
    ConversionCase{"Mode11Grey2",             11, "G",  640, 480, 1,  0,   0, false, 640, 480, 630, 330, 1},
    ConversionCase{"Mode11None16",            11, "N",  640, 480, 4,  0,   0, false, 640, 480, 630, 330, 1},
    ConversionCase{"Mode11NoneBackwards",     11, "NB", 600, 300, 1,  5,   5, false, 640, 480, 630, 330, 1},
    ConversionCase{"Mode11GreyFlat2Bits",     11, "G",  640, 480, 2,  0,   0, true,  640, 480, 630, 330, 1}),
    testing::PrintedName());
// clang-format on

// The bundled sample converted with an option set: the files it leaves are
// those of tests/golden/sample/OPTIONS.sha256, digest for digest.
struct GoldenCase {
  const char* name;
  const char* options;
  const char* coordinates;  // the co-ordinate file, or nothing
  const char* errors = "";  // standard error: the warnings (the files and the index disagree, the picture is larger)
};

void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.name; }

Bytes sourceFile(const std::string& path) {
  std::ifstream in(std::string(TESSELOR_SOURCE_DIR) + "/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// File name to digest, as `sha256sum` prints them.
std::map<std::string, std::string> goldenDigests(const std::string& options) {
  const Bytes text = sourceFile("tests/golden/sample/" + options + ".sha256");
  std::istringstream lines(std::string(text.begin(), text.end()));
  std::map<std::string, std::string> digests;
  std::string digest, name;
  while (lines >> digest >> name) digests[name] = digest;
  return digests;
}

class SampleGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(SampleGolden, TheRealBinaryOnTheDiskWritesTheGoldenFiles) {
  const GoldenCase& c = GetParam();
  const std::map<std::string, std::string> golden = goldenDigests(c.options);
  ASSERT_FALSE(golden.empty());
  ScratchDirectory scratch;
  const Bytes sample = sourceFile("examples/SAMPLE.GIF");
  ASSERT_EQ(sample.size(), 21140u);
  scratch.write("SAMPLE.GIF", std::vector<unsigned char>(sample.begin(), sample.end()));
  std::vector<std::string> expectedNames{"SAMPLE.GIF"};
  if (c.coordinates) {
    scratch.write("cordinat.TSF", std::string(c.coordinates));
    expectedNames.push_back("cordinat.TSF");
  }
  const ProcessResult result = runProgram(TESSELOR_BINARY, {"SAMPLE", c.options}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.output << result.errors;
  EXPECT_EQ(result.errors, c.errors);
  for (const auto& [name, digest] : golden) {
    expectedNames.push_back(name);
    const auto written = scratch.read(name);
    EXPECT_EQ(sha256Hex(Bytes(written.begin(), written.end())), digest) << name;
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(scratch.list(), expectedNames);
}

TEST_P(SampleGolden, InProcessOnMemoryFilesTheSameFilesAreWritten) {
  const GoldenCase& c = GetParam();
  const std::map<std::string, std::string> golden = goldenDigests(c.options);
  ASSERT_FALSE(golden.empty());
  ConverterHarness harness;
  harness.files.addFile("SAMPLE.GIF", sourceFile("examples/SAMPLE.GIF"));
  if (c.coordinates) harness.files.addFile("cordinat.TSF", std::string_view(c.coordinates));
  ASSERT_EQ(harness.run(std::string("SAMPLE ") + c.options), 0) << harness.presenter.transcript;
  std::map<std::string, std::string> written;
  for (const auto& [name, bytes] : harness.files.files()) {
    if (name != "SAMPLE.GIF" && name != "cordinat.TSF") written[name] = sha256Hex(bytes);
  }
  EXPECT_EQ(written, golden);
}

INSTANTIATE_TEST_SUITE_P(
    Sample, SampleGolden,
    ::testing::Values(GoldenCase{"Mode12Grey", "1G", nullptr},
                      GoldenCase{"Mode13Grey", "0G", nullptr,
                                 "tesselor: warning: the image of SAMPLE.GIF, 640 x 480 at 0, 0, reaches beyond the "
                                 "320 x 200 screen of mode 0; only the part on the screen is converted\n"},
                      GoldenCase{"Mode11Grey", "2G", nullptr}, GoldenCase{"Mode12GreyBackwards", "1GB", nullptr},
                      // 630 wide is 10.5 squares of 60: the index lists 66 icons, the files hold 63.
                      GoldenCase{"Mode12GreyScaled", "1GS", nullptr,
                                 "tesselor: warning: the icon image files do not agree with SAMPLE.TIX: the scan area "
                                 "0, 0, 630, 330 is not a whole number of 60-pixel icons wide; 0, 0, 600, 330 would "
                                 "agree\n"},
                      // Snapped to 31, 45, 330, 210: 299 wide, so icons run across the bands.
                      GoldenCase{"Mode12NoConversionCoordinateFile", "1N-", "31\r\n45\r\n320\r\n200\r\n",
                                 "tesselor: warning: the icon image files do not agree with SAMPLE.TIX: the scan area "
                                 "31, 45, 330, 210 is not a whole number of 30-pixel icons wide; 31, 45, 331, 210 "
                                 "would agree\n"}),
    testing::PrintedName());

TEST(Sha256, DigestsOfTheStandardTexts) {
  const auto of = [](std::string_view text) {
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(of(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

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
  // The files the in-process run writes, byte for byte.
  ConverterHarness harness;
  harness.files.addFile("pic.gif", gif);
  ASSERT_EQ(harness.run("PIC 1G"), 0);
  for (const auto& [name, bytes] : harness.files.files()) {
    if (name == "pic.gif") continue;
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
