// The reader's failure rows through the real program and its transcript.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gif_fixtures.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::Bytes;

// Each expected transcript in these tests starts with this text, compared byte for byte. The
// program prints it before it looks for the picture, so even a run that finds no file has it, and
// a changed banner fails nearly every test here.
const std::string kBanner =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n"
    "Tessellor V1.01  Icon utility for Orlavenix\n\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n";
// There is no newline after the question because the answer is echoed on the same line. Expected
// transcripts therefore append the answer itself, and an input of "N\r\n" comes back as "N\n".
const std::string kWarning = "WARNING! The file PIC.GIF uses the GIF89a protocol.\nProceed anyway(Y/N)?";
// The dots have no line end of their own, so an error message found after this stage follows
// directly on the dots' line.
const std::string kPaletteStage = "Converting palette...\n....";  // four entries
const std::string kBadFile = "ERROR! Bad file.\n";

// A 16 x 8 four-colour picture written by giflib, as GIF87a.
Bytes realPicture() { return testing::encodeWithGiflib(testing::ditheredPicture(16, 8, 2, 7)); }
// Offsets in it: four colour table entries of three bytes from offset 13.
constexpr std::size_t kAspect = 12;
// The colour table ends here: 13 + 12 = 25. The image descriptor is ten bytes from this one, its
// flags byte last at 34, and the code size follows at 35.
constexpr std::size_t kSeparator = 13 + 3 * 4;
constexpr std::size_t kImagePacked = kSeparator + 9;
constexpr std::size_t kMinCodeSize = kSeparator + 10;

// Guards the fixed offsets above. If giflib laid the file out differently, the rows would patch
// the wrong bytes and fail for reasons that have nothing to do with the reader.
TEST(RealPicture, HasTheLayoutTheRowsPatch) {
  const Bytes file = realPicture();
  // Must be an ASSERT, since the checks below index the file up to this offset.
  ASSERT_GT(file.size(), kMinCodeSize);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  // The low three bits n stand for 2^(n+1) colours, so 1 means four entries, the 12 table bytes
  // that kSeparator counts.
  EXPECT_EQ(file[10] & 7, 1);
  EXPECT_EQ(file[kAspect], 0);
  EXPECT_EQ(file[kSeparator], 0x2C);
  // Neither the local table flag (0x80) nor the interlace flag (0x40) is set, so a patched row has
  // just the flags it writes.
  EXPECT_EQ(file[kImagePacked], 0);
  EXPECT_EQ(file[kMinCodeSize], 2);
  EXPECT_EQ(testing::decodeWithGiflib(file), testing::ditheredPicture(16, 8, 2, 7).indices);
}

// One damaged picture and everything the program must print for it.
struct Row {
  const char* name;
  // Patches overwrite and never insert, so later offsets stay valid, but each must fit inside the
  // file. A zero byte has to be given as std::string(1, '\0'), because a literal "\0" would make
  // an empty string and patch nothing.
  std::vector<std::pair<std::size_t, std::string>> patches;  // bytes written at offsets
  std::size_t keepBytes;                                     // 0: the whole file
  // Passed as one single argument, space included, unlike the separate arguments in the tests
  // further down.
  std::string arguments;
  std::string input;
  std::string transcript;   // after the banner, the whole rest
  std::string errors = {};  // the line that says what went wrong, where the transcript does not
};

// The transcripts also pin the order of the reader's checks. A bad aspect byte is reported before
// the palette stage, a bad separator or code size after it, and with both image flags set the
// colour table is named rather than the interlacing. With option N the palette stage is not
// printed at all.
std::vector<Row> rows() {
  return {
      {"AspectByteOne",
       {{kAspect, "\x01"}},
       0,
       "PIC G",
       "",
       kBadFile,
       "tesselor: PIC.GIF: its pixel aspect ratio is 1, not 0; tessprep makes a GIF87a that tesselor reads from any "
       "picture\n"},
      {"ExtensionBeforeImage",
       {{kSeparator, "\x21"}},
       0,
       "PIC G",
       "",
       kPaletteStage + kBadFile,
       "tesselor: PIC.GIF: an extension block comes before its image; tessprep makes a GIF87a that tesselor reads from "
       "any picture\n"},
      // The message says what is wrong; the line, who makes a picture right.
      {"LocalColourTable",
       {{kImagePacked, "\x80"}},
       0,
       "PIC G",
       "",
       kPaletteStage + "Error: Local colormap encountered!\n",
       "tesselor: PIC.GIF: its image has a colour table of its own; tessprep makes a GIF87a that tesselor reads from "
       "any picture\n"},
      {"Interlaced",
       {{kImagePacked, "\x40"}},
       0,
       "PIC G",
       "",
       kPaletteStage + "Error: Graphic is interlaced!\n",
       "tesselor: PIC.GIF: its image is interlaced; tessprep makes a GIF87a that tesselor reads from any picture\n"},
      {"BothFlags",
       {{kImagePacked, "\xC0"}},
       0,
       "PIC G",
       "",
       kPaletteStage + "Error: Local colormap encountered!\n",
       "tesselor: PIC.GIF: its image has a colour table of its own; tessprep makes a GIF87a that tesselor reads from "
       "any picture\n"},
      // Past its end the file reads as zeros: a 0 where the image separator should be.
      {"EndsAfterScreenDescriptor",
       {},
       13,
       "PIC G",
       "",
       kPaletteStage + kBadFile,
       "tesselor: PIC.GIF: no image descriptor follows its colour table; tessprep makes a GIF87a that tesselor reads "
       "from any picture\n"},
      {"CodeSizeZero",
       {{kMinCodeSize, std::string(1, '\0')}},
       0,
       "PIC G",
       "",
       kPaletteStage + kBadFile,
       "tesselor: PIC.GIF: its code size 0 is not 1 to 11; tessprep makes a GIF87a that tesselor reads from any "
       "picture\n"},
      {"CodeSizeTwelve",
       {{kMinCodeSize, "\x0C"}},
       0,
       "PIC G",
       "",
       kPaletteStage + kBadFile,
       "tesselor: PIC.GIF: its code size 12 is not 1 to 11; tessprep makes a GIF87a that tesselor reads from any "
       "picture\n"},
      {"Gif89aAnsweredSmallN",
       {{3, "89a"}},
       0,
       "PIC G",
       "n\n",
       kWarning + "n\n",
       "tesselor: PIC.GIF is a GIF89a picture, not GIF87a; tessprep makes a GIF87a that tesselor reads from any "
       "picture\n"},
      {"Gif89aAnsweredN",
       {{3, "89a"}},
       0,
       "PIC N",
       "N\r\n",
       kWarning + "N\n",
       "tesselor: PIC.GIF is a GIF89a picture, not GIF87a; tessprep makes a GIF87a that tesselor reads from any "
       "picture\n"},
      {"Gif89aWithOptionNAndABadSeparator",
       {{3, "89a"}, {kSeparator, ";"}},
       0,
       "pic n",
       "y\n",
       kWarning + "y\n" + kBadFile,
       "tesselor: PIC.GIF: no image descriptor follows its colour table; tessprep makes a GIF87a that tesselor reads "
       "from any picture\n"},
  };
}

class ReaderRow : public ::testing::TestWithParam<Row> {};

TEST_P(ReaderRow, PrintsItsMessageAndEndsWithStatusOne) {
  const Row& row = GetParam();
  Bytes file = realPicture();
  for (const auto& [offset, bytes] : row.patches)
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  // Cutting comes after patching, so the patches always have the full file to write into. Keeping
  // 13 bytes leaves the signature and screen descriptor with no colour table.
  if (row.keepBytes != 0) file.resize(row.keepBytes);
  testing::ScratchDirectory directory;
  directory.write("PIC.GIF", std::vector<unsigned char>(file.begin(), file.end()));
  const testing::ProcessResult result =
      testing::runProgram(TESSELOR_BINARY, {row.arguments}, directory.path(), row.input);
  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_EQ(result.output, kBanner + row.transcript);
  EXPECT_EQ(result.errors, row.errors);
  EXPECT_EQ(directory.list(), std::vector<std::string>{"PIC.GIF"}) << "no file is created";
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ReaderRow, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& param) { return param.param.name; });

TEST(ReaderEndToEnd, MissingAndEmptyFilesAreNotFound) {
  {
    testing::ScratchDirectory directory;
    const auto result = testing::runProgram(TESSELOR_BINARY, {"PIC", "G"}, directory.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, kBanner + "File not found!\n");
    EXPECT_TRUE(directory.list().empty());
  }
  {
    testing::ScratchDirectory directory;
    // Creates a file of no bytes, which the program must report just like a missing one.
    directory.write("PIC.GIF", std::string());
    const auto result = testing::runProgram(TESSELOR_BINARY, {"PIC", "G"}, directory.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, kBanner + "File not found!\n");
    EXPECT_EQ(directory.list(), std::vector<std::string>{"PIC.GIF"});
  }
}

// The backslash separates directories. This error goes to standard error, so the transcript stops
// at the banner.
TEST(ReaderEndToEnd, MissingDirectoryIsAnUnhandledError) {
  testing::ScratchDirectory directory;
  const auto result = testing::runProgram(TESSELOR_BINARY, {"NODIR\\PIC", "G"}, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kBanner);
  EXPECT_NE(result.errors.find("Path not found"), std::string::npos) << result.errors;
  EXPECT_TRUE(directory.list().empty());
}

TEST(ReaderEndToEnd, Gif89aAnswersOtherThanNGoOnToThePalette) {
  Bytes file = realPicture();
  // Turns the 7 of "GIF87a" into a 9.
  file[4] = '9';
  // Only the single letter N declines: "NO" and an empty line both go on.
  for (const std::string answer : {"NO\n", "Y\n", "\n"}) {
    testing::ScratchDirectory directory;
    directory.write("PIC.GIF", std::vector<unsigned char>(file.begin(), file.end()));
    const auto result = testing::runProgram(TESSELOR_BINARY, {"PIC", "G"}, directory.path(), answer);
    EXPECT_EQ(result.status, 0) << answer;
    // Only the start is compared, because a run that goes on prints more after the palette.
    EXPECT_TRUE(result.output.starts_with(kBanner + kWarning + answer + kPaletteStage)) << result.output;
  }
}

TEST(ReaderEndToEnd, FindsThePictureWhateverTheCaseOfItsName) {
  testing::ScratchDirectory directory;
  Bytes file = realPicture();
  // A bad aspect byte makes the run stop early with "Bad file", which shows that the picture was
  // found and read without needing a whole conversion.
  file[kAspect] = 1;
  std::filesystem::create_directory(directory.path() / "pics");
  directory.write("pics/Pic.gif", std::vector<unsigned char>(file.begin(), file.end()));
  const auto result = testing::runProgram(TESSELOR_BINARY, {"Pics\\pic", "G"}, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kBanner + kBadFile);
}

// What one screen of the colour matcher prints.
std::string matcherScreen() {
  const std::string block = "\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\n";  // character 219
  return "Use the < and > keys until these two\ncolors are as close as possible to \n"
         "each other then press ENTER\n" +
         block + block;
}

TEST(ReaderEndToEnd, BadSeparatorAfterTheMatcherEndsOnItsScreen) {
  Bytes file = realPicture();
  file[kSeparator] = 0x21;
  testing::ScratchDirectory directory;
  directory.write("PIC.GIF", std::vector<unsigned char>(file.begin(), file.end()));
  // With no option G the matcher runs and waits for Enter once per colour. Counting CR LF as one
  // key, this input is four Enters: CR, CR LF, CR LF, LF.
  const auto result = testing::runProgram(TESSELOR_BINARY, {"PIC"}, directory.path(), "\r\r\n\r\n\n");
  EXPECT_EQ(result.status, 1);
  std::string screens;
  for (int i = 0; i < 4; ++i) screens += matcherScreen();
  // The matcher's mode switch clears the screen, which ends the dots' line.
  EXPECT_EQ(result.output, kBanner + kPaletteStage + "\n" + screens + kBadFile);
}

TEST(ReaderEndToEnd, MatcherOutOfTypedAheadKeysReportsErrorSixtyTwo) {
  testing::ScratchDirectory directory;
  const Bytes file = realPicture();
  directory.write("PIC.GIF", std::vector<unsigned char>(file.begin(), file.end()));
  // The one Enter settles the first of four colours, and the next has no key left to read.
  const auto result = testing::runProgram(TESSELOR_BINARY, {"PIC"}, directory.path(), "<>\r");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.output.starts_with(kBanner + kPaletteStage + "\n" + matcherScreen()));
  EXPECT_TRUE(result.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 62 \n"))
      << result.output;
  // The line that says where the keys ran out.
  EXPECT_EQ(result.errors,
            "tesselor: error 62 (Input past end of file) while reading and matching the colours of "
            "PIC.GIF\n");
}

}  // namespace
}  // namespace tesselor
