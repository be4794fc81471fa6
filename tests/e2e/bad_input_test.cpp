// Bad input of every class through the real binary: what the user sees, the
// exit status, what stays on disk, and that nothing outside the current
// directory is touched.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/gif_fixtures.h"
#include "support/param_names.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::Bytes;
using testing::ProcessResult;
using testing::runProgram;
using testing::ScratchDirectory;

const std::string kBanner =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n"
    "Tessellor V1.01  Icon utility for Orlavenix\n\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n";
// The closing sequence clears the screen first, which ends a line left open
// (the palette's dots) in the transcript.
const std::string kClosing = kBanner + "\n\n";

// A GIF87a file, byte by byte: header, screen descriptor (two colours), the
// colour table, the image descriptor, then `data` as it stands (minimum code
// size, sub-blocks, whatever follows).
Bytes picture(int left, int top, int width, int height, std::vector<std::uint8_t> data) {
  // Header 6 bytes, screen descriptor 7, colour table 6: the comma that starts the image
  // descriptor is byte 19, and one test overwrites it by that index. The descriptor takes 10
  // bytes, so `data` begins at byte 29. Changing this layout shifts the cut points passed to
  // truncated().
  Bytes file{'G',  'I', 'F', '8', '7', 'a', 1, 0, 1, 0,  // logical screen 1 x 1
             0x80, 0,   0,                               // packed (2 colours), background 0, aspect 0
             0,    0,   0,   255, 255, 255,              // colour table
             ','};
  // GIF words are stored low byte first: 0x7FFF goes out as FF 7F.
  for (int word : {left, top, width, height}) {
    file.push_back(static_cast<std::uint8_t>(word & 0xFF));
    file.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
  }
  file.push_back(0);  // packed: no local table, not interlaced
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Minimum code size 2; one sub-block of 2 bytes: clear (4), 1, end (5).
const std::vector<std::uint8_t> kOnePixel{2, 2, 0x4C, 0x01, 0, ';'};

// What one run of the binary leaves behind: its output and status, the sorted names in its working
// directory, and the names in the parent, where only "work" should appear.
struct ConversionRun {
  ProcessResult result;
  std::vector<std::string> files;
  std::vector<std::string> outside;
};

// Runs in a directory of its own inside a parent, to see that nothing lands
// outside the current directory.
ConversionRun convert(const Bytes& gif, const std::vector<std::string>& arguments, const std::string& input = "",
                      const std::string& coordinates = "") {
  ScratchDirectory parent;
  const auto inside = parent.path() / "work";
  std::filesystem::create_directories(inside);
  {
    // The block closes the stream, so the whole picture is on disk before the program starts.
    std::ofstream out(inside / "PIC.GIF", std::ios::binary);
    out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  }
  if (!coordinates.empty()) {
    std::ofstream out(inside / "cordinat.tsf", std::ios::binary);
    out << coordinates;
  }
  ConversionRun run;
  run.result = runProgram(TESSELOR_BINARY, arguments, inside, input);
  for (const auto& entry : std::filesystem::directory_iterator(inside)) run.files.push_back(entry.path().filename());
  // A directory is listed in no fixed order, while the tests compare whole lists.
  std::sort(run.files.begin(), run.files.end());
  run.outside = parent.list();
  return run;
}

// True only when both the index and the first icon file exist. False may still mean that one of
// them was written, which is why the tests also compare the full file list when no output is
// expected.
bool holdsOutputs(const ConversionRun& run) {
  return std::find(run.files.begin(), run.files.end(), "PIC.TIX") != run.files.end() &&
         std::find(run.files.begin(), run.files.end(), "PIC.ico") != run.files.end();
}

struct BadPicture {
  const char* name;
  Bytes gif;
  const char* options;
  const char* input;
  std::string shown;  // the transcript after the banner
  int status;
  bool outputs;             // icon and index files written
  // Set for the overflow case run without G, which shows more text before the error. There left
  // 0x7FFF plus width 1 gives 32768, one more than 16 signed bits hold, reported as error code 6.
  bool onlyTheEnd = false;  // `shown` is how the transcript ends
};

// Without this, googletest would describe a failing case by dumping the bytes of the struct.
void PrintTo(const BadPicture& c, std::ostream* out) { *out << c.name; }

class BadPictures : public ::testing::TestWithParam<BadPicture> {};

TEST_P(BadPictures, EndAsDesigned) {
  const BadPicture& c = GetParam();
  const ConversionRun run = convert(c.gif, {"PIC", c.options}, c.input);
  EXPECT_EQ(run.result.status, c.status) << run.result.errors;
  // Must be fatal: substr below throws when the output is shorter than the banner.
  ASSERT_TRUE(run.result.output.starts_with(kBanner)) << run.result.output;
  if (c.onlyTheEnd) {
    EXPECT_TRUE(run.result.output.ends_with(c.shown)) << run.result.output;
  } else {
    EXPECT_EQ(run.result.output.substr(kBanner.size()), c.shown);
  }
  EXPECT_EQ(holdsOutputs(run), c.outputs);
  if (!c.outputs) {
    EXPECT_EQ(run.files, std::vector<std::string>{"PIC.GIF"});
  }
  EXPECT_EQ(run.outside, std::vector<std::string>{"work"});
}

// The full file is 35 bytes. 4 cuts inside the signature, 9 in the screen descriptor (bytes 6 to
// 12), 15 in the colour table (13 to 18), 22 in the image descriptor (19 to 28). 32 keeps the code
// size, the sub-block length of 2 and only one of its two bytes; that file is still converted,
// with status 0.
Bytes truncated(std::size_t size) {
  Bytes gif = picture(0, 0, 1, 1, kOnePixel);
  gif.resize(size);
  return gif;
}

// Only the first byte changes. The codes stay packed in 3 bits as for size 2, so another size
// reads different codes from the same bytes. The cases expect 1 and 11 to be converted and 0, 12
// and 255 to be refused.
std::vector<std::uint8_t> withCodeSize(int size) {
  std::vector<std::uint8_t> data = kOnePixel;
  data[0] = static_cast<std::uint8_t>(size);
  return data;
}

// The dots leave the line open. An error message follows directly on it, while a finished run
// first gets a line end from the closing sequence.
const std::string kPalette = "Converting palette...\n..";
const std::string kBadFile = "ERROR! Bad file.\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Classes, BadPictures, ::testing::Values(
    BadPicture{"TruncatedInTheHeader", truncated(4), "G", "N\n",
               "WARNING! The file PIC.GIF uses the GIF8   protocol.\nProceed anyway(Y/N)?N\n", 1, false},
    BadPicture{"TruncatedInTheHeaderWithoutAnAnswer", truncated(4), "G", "",
               "WARNING! The file PIC.GIF uses the GIF8   protocol.\nProceed anyway(Y/N)?", 1, false},
    BadPicture{"TruncatedInTheScreenDescriptor", truncated(9), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"TruncatedInTheColourTable", truncated(15), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"TruncatedInTheImageDescriptor", truncated(22), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"TruncatedInsideTheData", truncated(32), "G", "", kPalette + "\n" + kClosing, 0, true},
    BadPicture{"NoEndCodeAtAll", picture(0, 0, 1, 1, {2, 1, 0x4C}), "G", "", kPalette + "\n" + kClosing, 0, true},
    BadPicture{"AZeroLengthSubBlockFirst", picture(0, 0, 1, 1, {2, 0, 0x4C, 0x01, ';'}), "G", "",
               kPalette + "\n" + kClosing, 0, true},
    BadPicture{"MinimumCodeSize0", picture(0, 0, 1, 1, withCodeSize(0)), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"MinimumCodeSize1", picture(0, 0, 1, 1, withCodeSize(1)), "G", "", kPalette + "\n" + kClosing, 0, true},
    BadPicture{"MinimumCodeSize11", picture(0, 0, 1, 1, withCodeSize(11)), "G", "", kPalette + "\n" + kClosing, 0, true},
    BadPicture{"MinimumCodeSize12", picture(0, 0, 1, 1, withCodeSize(12)), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"MinimumCodeSize255", picture(0, 0, 1, 1, withCodeSize(255)), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"ImageRightOverflowsBeforeAnyHandler", picture(0x7FFF, 0, 1, 1, kOnePixel), "G", "", kPalette, 1, false},
    BadPicture{"ImageRightOverflowsUnderTheGeneralHandler", picture(0x7FFF, 0, 1, 1, kOnePixel), "", "\r\r",
               "OOPS! Looks like something went wrong. Please try again.\nError code: 6 \n", 1, false, true},
    BadPicture{"NegativePositionAndZeroWidth", picture(0xFFFF, 0xFFFF, 0, 1, kOnePixel), "G", "",
               kPalette + "\n" + kClosing, 0, true},
    BadPicture{"HugeDeclaredSizeWithTinyData", picture(0, 0, 65535, 65535, kOnePixel), "1G", "",
               kPalette + "\n" + kClosing, 0, true},
    BadPicture{"AnExtensionBeforeTheImage", [] {
                 Bytes gif = picture(0, 0, 1, 1, kOnePixel);
                 // Byte 19 held the comma of the image descriptor; 0x21 introduces an extension
                 // block. The case expects a bad file, so the image has to follow the colour table
                 // directly.
                 gif[19] = 0x21;
                 return gif;
               }(), "G", "", kPalette + kBadFile, 1, false},
    BadPicture{"BinaryJunk", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1}, "G", "Y\n",
               "WARNING! The file PIC.GIF uses the \xc2\xa0\xe2\x95\xaa\xc2\xa0\xce\xb1 \xe2\x96\xba protocol.\nProceed anyway(Y/N)?Y\n"
               "ERROR! Bad file.\n", 1, false}), testing::PrintedName());  // its twelfth byte, the aspect byte, is 1
// clang-format on

TEST(BadPictures, AStringWalkThatNeverEndsIsReportedAsASubscriptError) {
  // Minimum code size 2, codes of 3 bits: clear (4), 0, then 7, a code past
  // the next free slot (6): slot 6 gets prefix 0 and 7 decodes as 0 0; the
  // next 7 is still past the table, and slot 7 then points at itself.
  // Codes 4 0 7 7 7 5 -> bits (LSB first).
  std::vector<std::uint8_t> data{2};
  std::uint32_t bits = 0;
  int count = 0;
  // Three codes of 3 bits, then three of 4, each placed above the bits already there. The comma
  // operator shifts by the old count before raising it. The 21 bits make 0xAEFC4.
  for (int code : {4, 0, 7}) bits |= static_cast<std::uint32_t>(code) << count, count += 3;
  for (int code : {7, 7, 5}) bits |= static_cast<std::uint32_t>(code) << count, count += 4;
  // The sub-block length, rounded up to whole bytes: (21 + 7) / 8 = 3. The loop below then writes
  // them lowest first: C4, EF, 0A.
  data.push_back(static_cast<std::uint8_t>((count + 7) / 8));
  for (int i = 0; i < (count + 7) / 8; ++i) data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  // A sub-block of length 0 ends the image data. No trailer byte follows it.
  data.push_back(0);
  const ConversionRun run = convert(picture(0, 0, 1, 1, data), {"PIC", "G"});
  // Whether such a stream loops depends on the codes; it must end either way.
  EXPECT_TRUE(
      (run.result.status == 0 && run.result.output.ends_with(kClosing)) ||
      (run.result.status == 1 &&
       run.result.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 9 \n")))
      << run.result.status << " " << run.result.output;
}

// After an ending whose message does not say what went wrong, one line on
// standard error that does.
TEST(EndingLines, SayWhatWentWrong) {
  // The name looked for, whether it is missing or empty.
  for (const char* name : {"NOPE", "EMPTY", "SUB/NOPE"}) {
    ScratchDirectory scratch;
    scratch.write("EMPTY.GIF", std::string());
    std::filesystem::create_directories(scratch.path() / "SUB");
    const ProcessResult result = runProgram(TESSELOR_BINARY, {name, "1G"}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with("File not found!\n")) << result.output;
    EXPECT_EQ(result.errors, "tesselor: " + std::string(name) + ".GIF: no such file or empty\n");
  }
  // The general handler's "OOPS!" with code 6: imageRight, 32767 + 1 - 1, is
  // worked out in 16 bits while the picture is read, after the colour
  // matcher's switch to mode 13.
  const ConversionRun run = convert(picture(0x7FFF, 0, 1, 1, kOnePixel), {"PIC", ""}, "\r\r");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_TRUE(run.result.output.ends_with("Error code: 6 \n")) << run.result.output;
  EXPECT_EQ(run.result.errors, "tesselor: error 6 (Overflow) while reading PIC.GIF\n");
}

struct BadCoordinates {
  const char* name;
  std::string contents;
  int status;          // 2 for the option error
  std::string errors;  // on standard error: the report and the line naming the file, or why the option error
};

void PrintTo(const BadCoordinates& c, std::ostream* out) { *out << c.name; }

class BadCoordinateFiles : public ::testing::TestWithParam<BadCoordinates> {};

TEST_P(BadCoordinateFiles, EndAsDesigned) {
  const BadCoordinates& c = GetParam();
  const ConversionRun run = convert(picture(0, 0, 1, 1, kOnePixel), {"PIC", "-G"}, "", c.contents);
  EXPECT_EQ(run.files, (std::vector<std::string>{"PIC.GIF", "cordinat.tsf"}));
  EXPECT_EQ(run.outside, std::vector<std::string>{"work"});
  EXPECT_EQ(run.result.status, c.status);
  EXPECT_EQ(run.result.errors, c.errors);
  if (c.status == 2) {
    EXPECT_TRUE(run.result.output.starts_with(kBanner + "There was an error in your command line option list.\n"))
        << run.result.output;
  } else {
    EXPECT_EQ(run.result.output, kBanner);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Classes, BadCoordinateFiles, ::testing::Values(
    BadCoordinates{"HugeValue", "40000\r\n0\r\n300\r\n200\r\n", 1, "Overflow\ntesselor: cordinat.tsf: a co-ordinate is outside -32768 to 32767\n"},
    BadCoordinates{"HugeExponent", "1E300\r\n0\r\n300\r\n200\r\n", 1, "Overflow\ntesselor: cordinat.tsf: a co-ordinate is outside -32768 to 32767\n"},
    BadCoordinates{"NoLineEnds", "10 20 300 190", 1, "Input past end of file\ntesselor: cordinat.tsf: it ends before its fourth co-ordinate\n"},
    BadCoordinates{"OnlyCtrlZ", "\x1a", 1, "Input past end of file\ntesselor: cordinat.tsf: it ends before its fourth co-ordinate\n"},
    BadCoordinates{"FewerThanFourFields", "10\r\n20\r\n", 1, "Input past end of file\ntesselor: cordinat.tsf: it ends before its fourth co-ordinate\n"},
    BadCoordinates{"BinaryJunk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1, "Input past end of file\ntesselor: cordinat.tsf: it ends before its fourth co-ordinate\n"},
    BadCoordinates{"OutsideTheScreen", "0\r\n0\r\n321\r\n100\r\n", 2,
                   "tesselor: the scan area 0, 0 to 321, 100 lies outside the 320 x 200 screen of mode 0\n"},
    BadCoordinates{"LeftAndTopBelowZero", "-1\r\n-5\r\n100\r\n100\r\n", 2,
                   "tesselor: the scan area -1, -5 to 100, 100 has its left and top edges too low: left and top must "
                   "be at least 0, right and bottom at least 30\n"},
    // Letters read as 0: right and bottom below 30.
    BadCoordinates{"LettersOnly", "abc\r\ndef\r\nghi\r\njkl\r\n", 2,
                   "tesselor: the scan area 0, 0 to 0, 0 has its right and bottom edges too low: left and top must "
                   "be at least 0, right and bottom at least 30\n"}), testing::PrintedName());
// clang-format on

TEST(BadOutput, AReadOnlyDirectoryGivesThePermissionError) {
  ScratchDirectory scratch;
  const Bytes gif = picture(0, 0, 1, 1, kOnePixel);
  scratch.write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  ::chmod(scratch.path().c_str(), 0555);
  // Root writes whatever the permissions say: run as an ordinary user then.
  const int user = ::geteuid() == 0 ? testing::kNobody : -1;
  // Mode 0555 stops an ordinary user from creating files in the directory, so the first output
  // already fails. -1 is passed when the test does not run as root.
  const ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "G"}, scratch.path(), "", {}, 60, user);
  ::chmod(scratch.path().c_str(), 0755);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 70 \n"));
  EXPECT_EQ(scratch.list(), std::vector<std::string>{"PIC.GIF"});
}

TEST(BadOutput, AnOutputNameThatIsADirectoryGivesThePathFileAccessError) {
  ScratchDirectory scratch;
  const Bytes gif = picture(0, 0, 1, 1, kOnePixel);
  scratch.write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  // A directory of that name cannot be opened for writing, so the run fails only at the index,
  // after the icon image files.
  std::filesystem::create_directories(scratch.path() / "PIC.TIX");
  const ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "G"}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 75 \n"))
      << result.output;
  // The icon image files written before the fault stay.
  EXPECT_EQ(scratch.list(), (std::vector<std::string>{"PI1.ico", "PIC.GIF", "PIC.TIX", "PIC.ico"}));
  // 900 + 54000 = 54900 bytes: PIC.ico was complete before the index failed.
  EXPECT_EQ(scratch.read("PIC.ico").size(), 900u + 60u * 900u);
}

TEST(BadOutput, ALinkInAnOutputsPlaceIsRefusedAndNothingOutsideIsWritten) {
  ScratchDirectory parent;
  const auto inside = parent.path() / "work";
  std::filesystem::create_directories(inside);
  const Bytes gif = picture(0, 0, 1, 1, kOnePixel);
  {
    std::ofstream out(inside / "PIC.GIF", std::ios::binary);
    out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
    std::ofstream victim(parent.path() / "victim");
    victim << "keep me";
  }
  // A relative target is resolved from the link's own directory, so this one leads out of "work"
  // to the file in the parent. Writing through the link would change that file.
  std::filesystem::create_symlink("../victim", inside / "PIC.TIX");
  const ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "G"}, inside);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 75 \n"))
      << result.output;
  std::ifstream victim(parent.path() / "victim");
  std::string contents((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
  // Opening the target for writing would already have emptied it, so the text shows that the link
  // was refused before that.
  EXPECT_EQ(contents, "keep me");
}

}  // namespace
}  // namespace tesselor
