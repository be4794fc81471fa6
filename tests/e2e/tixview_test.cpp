// tixview: icon index and icon image files made by hand (and by a real
// conversion), drawn to a PNG that libpng reads back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "converter/reference_palette.h"
#include "support/gif_fixtures.h"
#include "support/index_records.h"
#include "support/png_file.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using Bytes = std::vector<unsigned char>;

using testing::indexRecord;

// An icon whose byte 30 c + r is `value(c, r)`.
template <typename Value>
Bytes icon(Value value) {
  // An icon is stored column by column, so neighbouring bytes lie one below the other: column 2,
  // row 5 is byte 30 * 2 + 5 = 65. The value is narrowed to one byte, so it must lie in 0 to 255.
  Bytes bytes(900);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) bytes[static_cast<std::size_t>(30 * c + r)] = static_cast<unsigned char>(value(c, r));
  }
  return bytes;
}

// Builds an icon image file in memory. The leading block is as long as one icon, so icon n,
// counted from 1 as the index counts, starts at byte 900 * n: icon 1 fills bytes 900 to 1799.
// Tests that cut or patch a file rely on this offset.
Bytes iconFile(const std::vector<Bytes>& icons) {
  Bytes file(900, 0);  // the leading 900 zero bytes
  for (const Bytes& i : icons) file.insert(file.end(), i.begin(), i.end());
  return file;
}

// The reference colour of a pixel value, each 6-bit component widened to
// 8 bits as the VGA shows it.
std::array<int, 3> referenceRgb(int value) {
  // The value indexes the palette directly, so callers keep it within 0 to 15. The pixel value 16,
  // which stands for no reference colour here, is filtered out before the call, and so is the -1
  // of a case that draws nothing.
  const ReferenceColour& c = kReferencePalette[static_cast<std::size_t>(value)];
  return {testing::widenSixBits(c.red), testing::widenSixBits(c.green), testing::widenSixBits(c.blue)};
}

// The two colours of the checker drawn for pixel bytes outside 0 to 15. Black also serves as the
// colour of the parts of a sheet that no icon covers.
constexpr std::array<int, 3> kMagenta{255, 0, 255};
constexpr std::array<int, 3> kBlack{0, 0, 0};

// Three icons: two in the first file, one in a numbered file named in
// capitals; the files on disk spelled in other cases.
class TixviewFiles : public ::testing::Test {
 protected:
  // Lays out a sheet of 60 x 60 pixels with three quarters covered: icon 1 of PIC.ico at (0, 0),
  // icon 2 of it at (30, 0) and icon 1 of PI1.ICO at (0, 30). The quarter at (30, 30) stays empty
  // on purpose, for the test of the background.
  void SetUp() override {
    Bytes index = indexRecord(0, 0, 1, "PIC.ico");
    for (const Bytes& r : {indexRecord(30, 0, 2, "PIC.ico"), indexRecord(0, 30, 1, "PI1.ICO")}) {
      index.insert(index.end(), r.begin(), r.end());
    }
    scratch.write("PIC.TIX", index);
    // Neither file is spelled on disk as the index spells it, so every test that draws these icons
    // also depends on the lookup that ignores case.
    scratch.write("pic.ico", iconFile({icon(first), icon(second)}));
    scratch.write("PI1.ico", iconFile({icon(third)}));
  }
  // The patterns are static functions so that the same one fills a file through icon() and later
  // gives the expected pixel. This one is the same with c and r exchanged, so it cannot show a
  // sheet whose columns and rows were swapped.
  static int first(int c, int r) { return (c + r) % 16; }
  // Not symmetric: (1, 0) gives 3 but (0, 1) gives 1, so a drawing with columns and rows exchanged
  // fails on this icon.
  static int second(int c, int r) { return (c * 3 + r) % 16; }
  // Two pixel bytes 16, as option N in mode 13 writes for the brightest pixels.
  static int third(int c, int r) { return c == 4 && (r == 7 || r == 8) ? 16 : (c / 2) % 16; }
  // GoogleTest builds a new fixture object for each test, so a test may remove or overwrite these
  // files without touching the next one.
  testing::ScratchDirectory scratch;
};

// Compares the whole sheet pixel by pixel with the functions that filled the files, so position,
// byte order within an icon and colour are checked together.
TEST_F(TixviewFiles, PngShowsEveryIconAtItsIndexPositionInTheReferenceColours) {
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  // The status is asserted, with the program's own message attached, before the PNG is opened:
  // after a failed run there may be no picture to read.
  ASSERT_EQ(result.status, 0) << result.errors;
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 60);
  ASSERT_EQ(png.height, 60);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(png.at(c, r), referenceRgb(first(c, r))) << c << ", " << r;
      EXPECT_EQ(png.at(30 + c, r), referenceRgb(second(c, r))) << c << ", " << r;
      // The two pixels of value 16 have no reference colour to compare with and are checked after
      // the loop.
      if (third(c, r) <= 15) {
        EXPECT_EQ(png.at(c, 30 + r), referenceRgb(third(c, r))) << c << ", " << r;
      }
      EXPECT_EQ(png.at(30 + c, 30 + r), kBlack) << "no icon there";
    }
  }
  // The value 16 at column 4, rows 7 and 8 of the third icon: pixels (4, 37)
  // and (4, 38), on a magenta and black checker (magenta where x + y is even).
  EXPECT_EQ(png.at(4, 37), kBlack);
  EXPECT_EQ(png.at(4, 38), kMagenta);
  // Named as on disk; the index names them PIC.ico and PI1.ICO.
  EXPECT_EQ(result.output,
            "tixview: PIC.TIX: 60 x 60 pixels, 3 icons in 2 files (pic.ico, PI1.ico)\n"
            "tixview: 2 pixel bytes outside 0 to 15, drawn as a magenta and black checker\n"
            "tixview: wrote icons.png\n");
}

// The middle of the warning. A test puts the count in front ("tixview: warning: 1 of 3") and the
// list of files with their reasons behind, so the space at either end belongs to the text.
const std::string kBlankIcons = " icons drawn in colour 0, their icon image files missing or too short: ";

// Every file of a directory (its name, then its bytes or, for a symbolic
// link, where it points), links not followed.
std::map<std::string, std::string> contentsOf(const std::filesystem::path& directory) {
  // A map keeps the names sorted, so two snapshots of the same directory compare equal whatever
  // order the iterator delivers the entries in.
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    const std::string name = std::filesystem::relative(entry.path(), directory).string();
    // Links have to be sorted out first, because is_regular_file() looks through a link: a link to
    // a file would otherwise be recorded as that file's bytes, and replacing the link by a copy
    // would go unnoticed.
    if (entry.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      contents[name] = std::string(std::istreambuf_iterator<char>(file), {});
    } else {
      contents[name] = "(directory)";
    }
  }
  return contents;
}

// An output the PNG may not take, and the one line that says so.
struct RefusedOutput {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must differ from the others in the table.
  const char* name;
  // The output path as typed on the command line; the error repeats it unchanged, "./" and
  // "sub/.." included.
  std::string output;
  std::string error;
};
// GoogleTest finds this by the type's namespace and uses it to print the parameter; without it the
// parameter would be shown as raw bytes.
void PrintTo(const RefusedOutput& value, std::ostream* out) { *out << value.name; }

// The shared endings of the messages. They are built at start-up in the order in which they stand
// in the file, so they must stay above the table that appends them.
const std::string kNotWritten = " (case aside); it is not written\n";
const std::string kLeftAsItIs = ": not a regular file\n";

// The index PIC.TIX names PIC.ico and PI1.ICO; on disk are pic.ico and
// PI1.ico. Names differing only in case find one file, so each of these
// would be read, by a later run, as the index or an icon image file it
// lists: whether such a file is on disk now or not.
const RefusedOutput kRefusedOutputs[] = {
    {"TheIndex", "PIC.TIX", "tixview: PIC.TIX: is named as the index PIC.TIX" + kNotWritten},
    {"TheIndexInOtherCase", "pic.tix", "tixview: pic.tix: is named as the index PIC.TIX" + kNotWritten},
    {"AnIconImageFileAsOnDisk", "pic.ico",
     "tixview: pic.ico: is named as PIC.ico, an icon image file of PIC.TIX" + kNotWritten},
    {"AnIconImageFileAsTheIndexNamesIt", "PI1.ICO",
     "tixview: PI1.ICO: is named as PI1.ICO, an icon image file of PIC.TIX" + kNotWritten},
    {"AnIconImageFileThroughDotSlash", "./pi1.ico",
     "tixview: ./pi1.ico: is named as PI1.ICO, an icon image file of PIC.TIX" + kNotWritten},
    {"AnIconImageFileThroughASubdirectoryAndBack", "sub/../Pic.Ico",
     "tixview: sub/../Pic.Ico: is named as PIC.ico, an icon image file of PIC.TIX" + kNotWritten},
    // Another name for a file the run reads.
    {"AHardLinkToAnIconImageFile", "hard.png",
     "tixview: hard.png: is PI1.ico, which this run reads; it is not written over\n"},
    // A symbolic link is left as it is, and what it points to too.
    {"ASymbolicLinkToAFile", "link.png", "tixview: link.png" + kLeftAsItIs},
    {"ASymbolicLinkToNothing", "dangling.png", "tixview: dangling.png" + kLeftAsItIs},
    {"ASymbolicLinkOutOfTheDirectory", "out.png", "tixview: out.png" + kLeftAsItIs},
};

// The parameter comes in through WithParamInterface, as TixviewFiles already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class TixviewRefusedOutput : public TixviewFiles, public ::testing::WithParamInterface<RefusedOutput> {};

// Prepares everything the table refers to for every case, takes a snapshot, runs once and
// compares. The refusal must hold for the directory as a whole, not just for the named output.
TEST_P(TixviewRefusedOutput, IsRefusedWithStatusOneAndNothingWritten) {
  // Needed by the case "sub/../Pic.Ico": without the directory that path could not be resolved.
  std::filesystem::create_directory(scratch.path() / "sub");
  scratch.write("keep.png", "an older picture");
  // The hard link is the file PI1.ico itself under a name the index does not list, so comparing
  // names cannot catch it; the program has to see that both are one file.
  std::filesystem::create_hard_link(scratch.path() / "PI1.ico", scratch.path() / "hard.png");
  std::filesystem::create_symlink("keep.png", scratch.path() / "link.png");
  // made.png does not exist. A program that opened the link for writing would create it, and it
  // would show as a new entry in the second snapshot.
  std::filesystem::create_symlink("made.png", scratch.path() / "dangling.png");
  // Points to the directory above the scratch directory, which the snapshot does not cover; the
  // last check of the test looks there separately.
  std::filesystem::create_symlink("../elsewhere.png", scratch.path() / "out.png");
  // Taken after the links are made, so the comparison sees changes by the program alone: altered
  // bytes, a replaced link or a leftover temporary file.
  const auto before = contentsOf(scratch.path());
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", GetParam().output}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, GetParam().error);
  EXPECT_EQ(result.output.find("wrote"), std::string::npos) << result.output;
  EXPECT_EQ(contentsOf(scratch.path()), before);
  EXPECT_FALSE(std::filesystem::exists(scratch.path().parent_path() / "elsewhere.png"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, TixviewRefusedOutput, ::testing::ValuesIn(kRefusedOutputs),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The rule is about names in the index's own directory: elsewhere the same
// names are free.
TEST_F(TixviewFiles, AnIconImageFilesNameInAnotherDirectoryIsWritten) {
  // Two runs that may write and one that may not. What decides is whether the output would lie in
  // the directory of the index given, not in the directory the program runs in.
  std::filesystem::create_directory(scratch.path() / "sub");
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "sub/PI1.ICO"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(testing::readPng(scratch.path() / "sub" / "PI1.ICO").width, 60);
  // And an index in a subdirectory reserves its names there, not here.
  std::filesystem::create_directory(scratch.path() / "in");
  // PI1.ico is left out of the copy on purpose. The runs on this index draw its icon in colour 0
  // and still end with status 0, and the last check can show that no PI1.ICO was made there.
  std::filesystem::copy(scratch.path() / "PIC.TIX", scratch.path() / "in" / "PIC.TIX");
  std::filesystem::copy(scratch.path() / "pic.ico", scratch.path() / "in" / "pic.ico");
  // The scratch directory has a PIC.TIX listing PI1.ICO as well, but this run reads the one in
  // "in", so the name is free here.
  const auto here = testing::runProgram(TIXVIEW_BINARY, {"in/PIC.TIX", "PI1.ICO"}, scratch.path());
  EXPECT_EQ(here.status, 0) << here.errors;
  EXPECT_EQ(testing::readPng(scratch.path() / "PI1.ICO").width, 60);
  const auto there = testing::runProgram(TIXVIEW_BINARY, {"in/PIC.TIX", "in/PI1.ICO"}, scratch.path());
  EXPECT_EQ(there.status, 1);
  EXPECT_EQ(there.errors, "tixview: in/PI1.ICO: is named as PI1.ICO, an icon image file of in/PIC.TIX" + kNotWritten);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "in" / "PI1.ICO"));
}

TEST_F(TixviewFiles, AMissingIconFilesIconsAreDrawnInColourZeroAndCounted) {
  // Takes away the file of the third icon, the one at (0, 30); the two icons of pic.ico must come
  // out as before.
  std::filesystem::remove(scratch.path() / "PI1.ico");
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  // The name is given as the index spells it, PI1.ICO, since there is no file on disk to take a
  // spelling from.
  EXPECT_EQ(result.errors, "tixview: warning: 1 of 3" + kBlankIcons + "PI1.ICO no such file\n");
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 60);
  ASSERT_EQ(png.height, 60);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(png.at(c, r), referenceRgb(first(c, r))) << c << ", " << r;
      // The place of the missing icon is filled with colour 0 of the reference palette, and the
      // sheet keeps its full size.
      EXPECT_EQ(png.at(c, 30 + r), referenceRgb(0)) << c << ", " << r;
    }
  }
}

TEST_F(TixviewFiles, AMissingIconFileIsToldTheSameWayWhenTheIconsAreDrawnOnTheTerminal) {
  std::filesystem::remove(scratch.path() / "PI1.ico");
  // Without an output name the icons are drawn on standard output. The warning still goes to
  // standard error, so it can be compared exactly.
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX"}, scratch.path(), "", {"TESSELOR_PIXELS=none"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "tixview: warning: 1 of 3" + kBlankIcons + "PI1.ICO no such file\n");
  // Searched for, not compared whole, as the drawing is in the same output. The file found is
  // named as on disk, pic.ico, and the missing one as in the index, PI1.ICO.
  EXPECT_NE(result.output.find("3 icons in 2 files (pic.ico, PI1.ICO)"), std::string::npos) << result.output;
}

TEST_F(TixviewFiles, AShortIconFilesMissingIconIsDrawnInColourZeroAndCounted) {
  // Icon 2 needs bytes 1800 to 2699; 100 of them are there, and not drawn.
  Bytes cut = iconFile({icon(first), icon(second)});
  // 900 leading bytes, the 900 of icon 1 and the first 100 of icon 2: 1900 bytes, the number the
  // warning quotes.
  cut.resize(900 + 900 + 100);
  scratch.write("pic.ico", cut);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  // Where a file is there but too short, the warning tells its size instead of "no such file". One
  // icon of three is counted, because icon 1 of the same file is still complete.
  EXPECT_EQ(result.errors, "tixview: warning: 1 of 3" + kBlankIcons + "PIC.ico holds 1900 bytes\n");
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 60);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(png.at(c, r), referenceRgb(first(c, r))) << c << ", " << r;
      EXPECT_EQ(png.at(30 + c, r), referenceRgb(0)) << c << ", " << r;
      if (third(c, r) <= 15) {
        EXPECT_EQ(png.at(c, 30 + r), referenceRgb(third(c, r))) << c << ", " << r;
      }
    }
  }
}

TEST(Tixview, EveryIconOfAnIndexWithoutItsFilesIsDrawnAndTheFilesAreNamed) {
  testing::ScratchDirectory scratch;
  Bytes index;
  // Six icons side by side, each from a file of its own, P0.ICO to P5.ICO, none of which is made.
  // The last starts at 150, so the sheet is 180 pixels wide.
  for (int k = 0; k < 6; ++k) {
    std::string name = std::to_string(k);
    name.insert(0, 1, 'P');
    name += ".ICO";
    const Bytes record = indexRecord(30 * k, 0, 1, name);
    index.insert(index.end(), record.begin(), record.end());
  }
  scratch.write("X.TIX", index);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  // The warning names four files with their reasons and counts the rest: 6 - 4 = 2 more.
  EXPECT_EQ(result.errors, "tixview: warning: 6 of 6" + kBlankIcons +
                               "P0.ICO no such file, P1.ICO no such file, P2.ICO no such file, P3.ICO no such file "
                               "and 2 more\n");
  EXPECT_EQ(testing::readPng(scratch.path() / "x.png").width, 180);
}

// Tells the two failure statuses apart: 1 for input that cannot be read, 2 for a command line that
// cannot be understood, which also brings the usage line.
TEST_F(TixviewFiles, AMissingIndexFileAndAWrongCommandLineAreReported) {
  auto result = testing::runProgram(TIXVIEW_BINARY, {"NONE.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "tixview: NONE.TIX: no such file\n");
  result = testing::runProgram(TIXVIEW_BINARY, {}, scratch.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, "usage: tixview [--size WxH] INDEX.TIX [OUT.png]\n");
}

TEST_F(TixviewFiles, ARecordCutShortIsReported) {
  Bytes index = indexRecord(0, 0, 1, "PIC.ico");
  const Bytes second = indexRecord(30, 0, 2, "PIC.ico");
  // A record for a name of 7 characters is 36 bytes long; 20 of them are kept. The first record is
  // whole, so the message must name record 2.
  index.insert(index.end(), second.begin(), second.begin() + 20);
  scratch.write("PIC.TIX", index);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "PIC.TIX: record 2 is cut short (20 bytes left, 36 needed)\n");
}

TEST(Tixview, ANameOfThirteenCharactersMakesA37ByteRecord) {
  testing::ScratchDirectory scratch;
  // A base name of 8 characters from the tenth numbered file on.
  Bytes index = indexRecord(0, 0, 1, "PICTUR10.ICO");
  const Bytes longer = indexRecord(30, 0, 1, "PICTURE10.ICO");
  // Guards the fixture itself: a record is 24 bytes and the name, which takes at least 12, so 13
  // characters give 37. The first name has 12 characters and stays at 36, so a reader that steps
  // by a fixed length fails on one or the other.
  ASSERT_EQ(longer.size(), 37u);
  index.insert(index.end(), longer.begin(), longer.end());
  scratch.write("PICTUR10.ico", iconFile({icon([](int, int) { return 5; })}));
  scratch.write("picture10.ico", iconFile({icon([](int, int) { return 11; })}));
  scratch.write("X.TIX", index);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  ASSERT_EQ(png.width, 60);
  // Each file has a single colour, so one pixel tells which file an icon came from: 5 for
  // PICTUR10.ico, and 11 for picture10.ico, whose icon covers columns 30 to 59.
  EXPECT_EQ(png.at(10, 10), referenceRgb(5));
  EXPECT_EQ(png.at(40, 10), referenceRgb(11));
}

// The records of an index file, read here on their own.
struct Record {
  int x, y, number;
  std::string name;
};
// A second reader, kept apart from the program's own, so that a mistake in how tixview reads the
// index cannot hide in the expected values too.
std::vector<Record> readRecords(const Bytes& bytes) {
  std::vector<Record> records;
  // Goes on while the 14 bytes in front of a name are there; the step at the end of the body
  // depends on the length found in them.
  for (std::size_t at = 0; at + 14 <= bytes.size();) {
    const std::size_t n = bytes[at + 13];
    // Position x is in bytes 0 and 1 and y in bytes 2 and 3, low byte first: 14 and 1 give 14 +
    // 256 = 270, the last icon column of a sheet 300 wide. Byte 4 is the icon's number in its
    // file.
    records.push_back({bytes[at] | (bytes[at + 1] << 8), bytes[at + 2] | (bytes[at + 3] << 8), bytes[at + 4],
                       std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 14),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 14 + n))});
    // A shorter name still takes up 12 bytes: "PIC.ico" with 7 steps on by 36, a name of 13 by 37.
    at += 24 + std::max<std::size_t>(n, 12);
  }
  return records;
}

TEST(Tixview, ShowsTheIconsOfARealConversion) {
  testing::ScratchDirectory scratch;
  // A 16-colour picture of 320 x 200, converted in mode 13 to greys (option G).
  scratch.write("PIC.GIF", testing::encodeWithGiflib(testing::photoLikePicture(320, 200, 4)));
  // Unlike the tests above, the index and the icon files come from the converter itself, so this
  // checks that the two programs agree on the format.
  const auto conversion = testing::runProgram(TESSELOR_BINARY, {"PIC", "0G"}, scratch.path());
  ASSERT_EQ(conversion.status, 0) << conversion.output << conversion.errors;
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Record> records = readRecords(scratch.read("PIC.TIX"));
  // 10 times 7 icons of 30 pixels give the 300 x 210 pixels checked below.
  ASSERT_EQ(records.size(), 70u) << "10 icons a row, 7 rows";
  EXPECT_NE(result.output.find("tixview: PIC.TIX: 300 x 210 pixels, 70 icons in 2 files (PIC.ico, PI1.ico)\n"),
            std::string::npos)
      << result.output;
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 300);
  ASSERT_EQ(png.height, 210);
  for (const Record& record : records) {
    // The index may spell the second file differently from the disk, so every name but PIC.ico is
    // mapped to PI1.ico.
    const Bytes file = scratch.read(record.name == "PIC.ico" ? "PIC.ico" : "PI1.ico");
    const auto number = static_cast<std::size_t>(record.number);
    // Icon n ends at byte 900 * (n + 1): icon 10 needs 9900 bytes. Asserted here, as the reads
    // below are not checked against the size.
    ASSERT_GE(file.size(), 900u * (number + 1)) << record.name;
    // A sample of columns 0, 7, 14, 21 and 28 and rows 0, 5 and so on to 25: 30 pixels an icon,
    // 2100 for the 70 icons.
    for (int c = 0; c < 30; c += 7) {
      for (int r = 0; r < 30; r += 5) {
        // Icon 2, column 7, row 5 is byte 1800 + 210 + 5 = 2015.
        const int value = file[900u * number + 30u * static_cast<std::size_t>(c) + static_cast<std::size_t>(r)];
        // Asserted, since referenceRgb() needs a value within 0 to 15.
        ASSERT_LE(value, 15);
        EXPECT_EQ(png.at(record.x + c, record.y + r), referenceRgb(value))
            << record.name << " icon " << record.number << " column " << c << " row " << r;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Indexes made to do harm, and files that are not what they seem: each is
// refused in one line with status 1, or drawn (what cannot be read in
// colour 0, told in one line), and nothing outside the index's directory is
// read.

Bytes indexOf(const std::vector<Bytes>& records) {
  // An index has no header and no count: it is the records one after the other.
  Bytes index;
  for (const Bytes& r : records) index.insert(index.end(), r.begin(), r.end());
  return index;
}

// An icon of one colour.
Bytes flat(int value) {
  return icon([value](int, int) { return value; });
}

// One index or set of files with the result expected. The members from errors on have usable
// defaults, so a case lists them just as far as it needs; those with an index in a subdirectory
// must fill in all of them to reach the arguments.
struct HostileCase {
  const char* name;
  // Prepares the directory: PIC.ico (icon 1 in colour 5, icon 2 in colour 9)
  // is there already; X.TIX is the index unless the case says otherwise.
  std::function<void(const std::filesystem::path&)> setup;
  int status;
  // Empty for a case that is drawn without any warning.
  std::string errors;         // exactly
  int width = 0, height = 0;  // the sheet drawn, for status 0
  // The icons of these cases have one colour each, so a single pixel tells which file and which
  // icon was read. It stays -1 where nothing is drawn and is then not looked up.
  int colourAtCorner = -1;    // reference colour at the sheet's (0, 0)
  std::vector<std::string> arguments{"X.TIX", "x.png"};
};

const std::string kOneBlank =
    "tixview: warning: 1 of 1 icons drawn in colour 0, their icon image files missing or too short: ";

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// For the setup functions, which are handed a plain path and not the ScratchDirectory. Opening the
// stream empties an existing file, so a case can replace the PIC.ico prepared for it.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes the setup for the commonest case, an X.TIX with one record. The lambda copies the name:
// the argument is often a temporary that is gone long before the test calls the function.
std::function<void(const std::filesystem::path&)> indexNaming(const std::string& name, int x = 0, int y = 0) {
  return [=](const std::filesystem::path& directory) {
    writeFile(directory / "X.TIX", indexOf({indexRecord(x, y, 1, name)}));
  };
}

const std::string kOnlyPlainNames =
    ": not a plain file name; icon image files are read only from the index's own directory\n";
// Follows the file's name directly, hence the space in front; the other ending begins with a
// colon.
const std::string kLinkOut = " no such file (a symbolic link out of the index's directory is not followed)\n";

// Grouped roughly by what is odd: the name in the record, the position, the size or spelling of an
// icon file, links, and things that are not regular files.
const HostileCase kHostileCases[] = {
    {"ARecordNamingEtcServicesIsRefused", indexNaming("/etc/services"), 1, "tixview: /etc/services" + kOnlyPlainNames},
    {"ARecordNamingTheParentDirectoryIsRefused",
     [](const std::filesystem::path& directory) {
       // The index moves to a subdirectory so that "../PIC.ico" names a file that exists. The
       // refusal is then due to the name and not to a missing file.
       std::filesystem::create_directory(directory / "in");
       writeFile(directory / "PIC.ico", iconFile({flat(3)}));  // there, but outside the index's directory
       writeFile(directory / "in" / "X.TIX", indexOf({indexRecord(0, 0, 1, "../PIC.ico")}));
     },
     1,
     "tixview: ../PIC.ico" + kOnlyPlainNames,
     0,
     0,
     -1,
     {"in/X.TIX", "x.png"}},
    {"ARecordNamingDevZeroIsRefused", indexNaming("/dev/zero"), 1, "tixview: /dev/zero" + kOnlyPlainNames},
    {"ABackslashSeparatesDirectoriesToo", indexNaming("..\\PIC.ico"), 1, "tixview: ..\\PIC.ico" + kOnlyPlainNames},
    {"EscapeBytesInANameAreShownAsGlyphs", indexNaming("\x1b]0;owned\x07\x1b[2J.ico"), 0,
     kOneBlank + "\u2190]0;owned\u2022\u2190[2J.ico no such file\n", 30, 30, 0},
    {"AnIconAtTheFarCornerAloneMakesASmallSheet", indexNaming("PIC.ico", 65535, 65535), 0, "", 30, 30, 5},
    {"IconsAtOppositeCornersAreRefusedAsTooLarge",
     [](const std::filesystem::path& directory) {
       // The icons reach from 0 to 65535 + 30 = 65565 on both sides. The case above has the far
       // icon alone and gets a sheet of 30 x 30, as a sheet spans only the icons there are.
       writeFile(directory / "X.TIX",
                 indexOf({indexRecord(0, 0, 1, "PIC.ico"), indexRecord(65535, 65535, 2, "PIC.ico")}));
     },
     1,
     "tixview: X.TIX: the icons span 65565 x 65565 pixels, more than tixview draws (at most 16384 on a side and "
     "16777216 pixels in all)\n"},
    {"AHugeIconFileIsReadOnlyWhereItsIconLies",
     [](const std::filesystem::path& directory) {
       // 64 GB, all but its icon a hole: read whole it would never fit.
       writeFile(directory / "BIG.ico", iconFile({flat(7)}));
       // Extending leaves icon 1 in place at bytes 900 to 1799. The shift is done in uintmax_t
       // because 64 << 30 does not fit an int of 32 bits.
       std::filesystem::resize_file(directory / "BIG.ico", std::uintmax_t{64} << 30);
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "BIG.ico")}));
     },
     0, "", 30, 30, 7},
    {"ANameDifferingInCaseFindsTheFirstInByteOrder",
     [](const std::filesystem::path& directory) {
       // PIC.ico (colour 5) comes first in byte order: "C" < "c", "I" < "i".
       writeFile(directory / "pic.ico", iconFile({flat(11)}));
       writeFile(directory / "Pic.ico", iconFile({flat(12)}));
       writeFile(directory / "PiC.ico", iconFile({flat(13)}));
       writeFile(directory / "pIC.ico", iconFile({flat(14)}));
       // PIC.ICO itself is not on disk, but five files match it when case is ignored; colour 5
       // shows that PIC.ico was picked.
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "PIC.ICO")}));
     },
     0, "", 30, 30, 5},
    {"ANameSpelledExactlyAsOnDiskIsThatFile",
     [](const std::filesystem::path& directory) {
       // PIC.ico is there too and comes first in byte order, yet colour 11 is expected: an exact
       // match goes before the search that ignores case.
       writeFile(directory / "pic.ico", iconFile({flat(11)}));
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "pic.ico")}));
     },
     0, "", 30, 30, 11},
    {"ASymbolicLinkOutOfTheDirectoryIsNotFollowed",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_directory(directory / "in");
       // A relative link is resolved from the directory it stands in, so this one leads to the
       // PIC.ico prepared above "in". Its target exists, and colour 0 shows that it was not read.
       std::filesystem::create_symlink("../PIC.ico", directory / "in" / "L.ico");
       writeFile(directory / "in" / "X.TIX", indexOf({indexRecord(0, 0, 1, "L.ico")}));
     },
     0,
     kOneBlank + "L.ico" + kLinkOut,
     30,
     30,
     0,
     {"in/X.TIX", "x.png"}},
    {"ASymbolicLinkToDevZeroIsNotFollowed",
     [](const std::filesystem::path& directory) {
       // The device yields zero bytes without end, so a program that read the file whole would not
       // finish.
       std::filesystem::create_symlink("/dev/zero", directory / "Z.ico");
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "Z.ico")}));
     },
     0, kOneBlank + "Z.ico" + kLinkOut, 30, 30, 0},
    {"ASymbolicLinkWithinTheDirectoryIsFollowed",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_symlink("PIC.ico", directory / "L.ico");
       // Asks for icon 2, so colour 9 proves that the link was followed and that the number still
       // counts within the file it leads to.
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 2, "L.ico")}));
     },
     0, "", 30, 30, 9},
    {"AFifoIconFileIsTheMissingFile",
     [](const std::filesystem::path& directory) {
       // Opening a FIFO for reading normally waits for a writer, and none comes here. A failed
       // ASSERT leaves just this lambda; the test goes on with the failure recorded.
       ASSERT_EQ(::mkfifo((directory / "F.ico").c_str(), 0600), 0);
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "F.ico")}));
     },
     0, kOneBlank + "F.ico no such file (not a regular file)\n", 30, 30, 0},
    {"ADirectoryIconFileIsTheMissingFile",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_directory(directory / "D.ico");
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "D.ico")}));
     },
     0, kOneBlank + "D.ico no such file (not a regular file)\n", 30, 30, 0},
    {"AFifoIndexIsTheMissingFile",
     [](const std::filesystem::path& directory) { ASSERT_EQ(::mkfifo((directory / "X.TIX").c_str(), 0600), 0); }, 1,
     "tixview: X.TIX: no such file (not a regular file)\n"},
    {"AnIndexFarLargerThanAnyIndexIsNotRead",
     [](const std::filesystem::path& directory) {
       // The record at the start is valid, so the size alone, 2 to the power of 30 bytes, is the
       // reason for the refusal.
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "PIC.ico")}));
       std::filesystem::resize_file(directory / "X.TIX", std::uintmax_t{1} << 30);
     },
     1, "tixview: X.TIX: 1073741824 bytes, more than an icon index holds (at most 16777216)\n"},
    {"IconFilesComeFromTheIndexsDirectory",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_directory(directory / "in");
       // The working directory holds a PIC.ico as well, in colour 5. Colour 2 at the corner shows
       // that the one beside the index was taken.
       writeFile(directory / "in" / "PIC.ico", iconFile({flat(2)}));
       writeFile(directory / "in" / "X.TIX", indexOf({indexRecord(0, 0, 1, "PIC.ico")}));
     },
     0,
     "",
     30,
     30,
     2,
     {"in/X.TIX", "x.png"}},
};

class HostileIndex : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileIndex, IsRefusedInOneLineOrDrawnFromTheIndexsDirectoryOnly) {
  const HostileCase& c = GetParam();
  testing::ScratchDirectory scratch;
  // Written before the setup runs, so that a case can replace it or link to it.
  scratch.write("PIC.ico", iconFile({flat(5), flat(9)}));
  c.setup(scratch.path());
  const auto result = testing::runProgram(TIXVIEW_BINARY, c.arguments, scratch.path(), "", {}, 30);
  EXPECT_EQ(result.status, c.status) << result.errors;
  if (c.status != 0) {
    EXPECT_EQ(result.errors, c.errors);
    // A refused run must not leave a picture behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "x.png"));
    return;
  }
  EXPECT_EQ(result.errors, c.errors);
  // The output name is relative to the working directory, so x.png lies here even where the index
  // is in a subdirectory.
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  EXPECT_EQ(png.width, c.width);
  EXPECT_EQ(png.height, c.height);
  // A picture without pixels has no corner to read; the size checks above have already failed by
  // then.
  if (png.width > 0) {
    EXPECT_EQ(png.at(0, 0), referenceRgb(c.colourAtCorner));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileIndex, ::testing::ValuesIn(kHostileCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Tixview, SaysWhereASheetThatDoesNotStartAtTheCornerLies) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.ico", iconFile({flat(5), flat(9)}));
  // The icons cover x from 100 to 129 and from 160 to 189, and y from 40 to 69. The sheet is
  // therefore 190 - 100 = 90 wide and 30 high, and its pixel (0, 0) is the index position (100,
  // 40).
  scratch.write("X.TIX", indexOf({indexRecord(100, 40, 1, "PIC.ico"), indexRecord(160, 40, 2, "PIC.ico")}));
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("tixview: X.TIX: 90 x 30 pixels from (100, 40), 2 icons in 1 file (PIC.ico)\n"),
            std::string::npos)
      << result.output;
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  ASSERT_EQ(png.width, 90);
  EXPECT_EQ(png.at(0, 0), referenceRgb(5));
  // Column 45 of the sheet is position 145, in the gap from 130 to 159; column 60 is position 160,
  // the left edge of the second icon.
  EXPECT_EQ(png.at(45, 15), kBlack) << "between the icons";
  EXPECT_EQ(png.at(60, 0), referenceRgb(9));
}

// ---------------------------------------------------------------------------
// The command line.

const std::string kUsageLine = "usage: tixview [--size WxH] INDEX.TIX [OUT.png]\n";

struct WrongCommandLine {
  const char* name;
  std::vector<std::string> arguments;
  std::string errors;  // exactly, the usage line last
};
void PrintTo(const WrongCommandLine& value, std::ostream* out) { *out << value.name; }

// A faulty option gets a line of its own before the usage line; a wrong number of names gets the
// usage line alone. A --size at the end of the line is reported with an empty value.
const WrongCommandLine kWrongCommandLines[] = {
    {"AnUnknownLongOption", {"--bogus", "PIC.TIX"}, "tixview: unknown option --bogus\n" + kUsageLine},
    {"AnUnknownShortOptionAfterTheNames", {"PIC.TIX", "x.png", "-x"}, "tixview: unknown option -x\n" + kUsageLine},
    {"AnUnknownOptionAlone", {"--bogus"}, "tixview: unknown option --bogus\n" + kUsageLine},
    {"ASizeWithoutItsX",
     {"--size", "10", "PIC.TIX"},
     "tixview: --size takes WxH in terminal cells (as 80x24, 80x or x24), not \"10\"\n" + kUsageLine},
    {"AJoinedSizeWithoutItsX",
     {"--size=10", "PIC.TIX"},
     "tixview: --size takes WxH in terminal cells (as 80x24, 80x or x24), not \"10\"\n" + kUsageLine},
    {"ASizeWithoutAValue",
     {"PIC.TIX", "--size"},
     "tixview: --size takes WxH in terminal cells (as 80x24, 80x or x24), not \"\"\n" + kUsageLine},
    {"HelpWithAName", {"--help", "PIC.TIX"}, "tixview: --help stands alone\n" + kUsageLine},
    {"VersionWithAName", {"PIC.TIX", "--version"}, "tixview: --version stands alone\n" + kUsageLine},
    {"ThreeNames", {"PIC.TIX", "a.png", "b.png"}, kUsageLine},
    {"NoNameAfterTheEndOfOptions", {"--"}, kUsageLine},
};

class TixviewCommandLine : public TixviewFiles, public ::testing::WithParamInterface<WrongCommandLine> {};

TEST_P(TixviewCommandLine, IsRefusedWithStatusTwoAndTheUsageLineWritingNothing) {
  // The listing is compared after the run, since some cases name an index that exists and outputs
  // that could have been written.
  const auto before = scratch.list();
  const auto result = testing::runProgram(TIXVIEW_BINARY, GetParam().arguments, scratch.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, GetParam().errors);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(scratch.list(), before);
}

INSTANTIATE_TEST_SUITE_P(Wrong, TixviewCommandLine, ::testing::ValuesIn(kWrongCommandLines),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TixviewFiles, AfterTheEndOfOptionsANameMayStartWithADash) {
  std::filesystem::copy(scratch.path() / "PIC.TIX", scratch.path() / "-P.TIX");
  // Without the "--" in front, both names would be taken for options and refused, as the table of
  // wrong command lines shows.
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"--", "-P.TIX", "-o.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(testing::readPng(scratch.path() / "-o.png").width, 60);
  // "-" alone is a name too.
  std::filesystem::rename(scratch.path() / "-P.TIX", scratch.path() / "-");
  // No "--" here: a single dash is accepted as a file name without it.
  EXPECT_EQ(testing::runProgram(TIXVIEW_BINARY, {"-", "dash.png"}, scratch.path()).status, 0);
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "dash.png"));
}

TEST(Tixview, HelpAndItsShortFormTellEveryOptionWithin80Columns) {
  testing::ScratchDirectory scratch;
  const auto help = testing::runProgram(TIXVIEW_BINARY, {"--help"}, scratch.path());
  const auto shortHelp = testing::runProgram(TIXVIEW_BINARY, {"-h"}, scratch.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_EQ(shortHelp.status, 0);
  EXPECT_EQ(shortHelp.output, help.output);
  EXPECT_TRUE(help.output.starts_with(kUsageLine)) << help.output;
  // The two spaces after the last entry keep it from matching the start of "--size", "--help" or
  // "--version".
  for (const char* option : {"--size WxH", "-h, --help", "--version", "--  "}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  std::size_t lines = 0;
  for (std::size_t at = 0; at < help.output.size(); ++lines) {
    const std::size_t end = help.output.find('\n', at);
    // Has to stop the test: with npos, end + 1 would wrap round to 0 and the loop would start
    // again from the top for ever.
    ASSERT_NE(end, std::string::npos) << "every line ends";
    EXPECT_LE(end - at, 80u) << help.output.substr(at, end - at);
    at = end + 1;
  }
  // Makes sure the loop saw more than the usage line, which alone would pass the width check.
  EXPECT_GT(lines, 3u);
}

// ---------------------------------------------------------------------------
// The line that says what was read fits 80 columns: the list of files gives
// way, never a name.

struct SummaryCase {
  const char* name;
  // The files themselves are not made, so the summary shows these spellings, with bytes above 127
  // turned into the characters they stand for.
  std::vector<std::string> files;  // one icon each, in a row, as the index names them
  std::string line;                // counted by hand, one column a character
};
void PrintTo(const SummaryCase& value, std::ostream* out) { *out << value.name; }

// Together the cases give the order in which the list gives way: all names if they fit; else as
// many from the front as fit, the gap and the last name; else the first name and the gap. A single
// name stays whole even when the line then passes 80 columns.
const SummaryCase kSummaries[] = {
    {"OneFile", {"PIC.ico"}, "tixview: X.TIX: 30 x 30 pixels, 1 icon in 1 file (PIC.ico)"},
    // 71 columns: all four names fit.
    {"FourShortNamesAllFit",
     {"A.ico", "B.ico", "C.ico", "D.ico"},
     "tixview: X.TIX: 120 x 30 pixels, 4 icons in 4 files (A.ico, B.ico, C.ico, D.ico)"},
    // All eight would take 108 columns; two before the gap take 76, three 83.
    {"EightNamesKeepTwoBeforeTheGap",
     {"A.ico", "B.ico", "C.ico", "D.ico", "E.ico", "F.ico", "G.ico", "H.ico"},
     "tixview: X.TIX: 240 x 30 pixels, 8 icons in 8 files (A.ico, B.ico, \u2026, H.ico)"},
    // Both names take 95 columns, the first and the gap 76.
    {"TwoLongNamesKeepTheFirst",
     {"ABCDEFGHIJKLMNOP.ico", "QRSTUVWXYZABCDEF.ico"},
     "tixview: X.TIX: 60 x 30 pixels, 2 icons in 2 files (ABCDEFGHIJKLMNOP.ico, \u2026)"},
    {"OneLongNameIsShownWhole",
     {std::string(90, 'N') + ".ico"},
     "tixview: X.TIX: 30 x 30 pixels, 1 icon in 1 file (" + std::string(90, 'N') + ".ico)"},
    // Bytes 130, 129 and 131 show as the characters é, ü and â, two bytes
    // each in UTF-8 but one column: the line is 78 columns (87 bytes).
    {"ColumnsNotBytesAreCounted",
     {"\x82\x82\x82.ico", "\x82\x82\x81.ico", "\x82\x82\x83.ico"},
     "tixview: X.TIX: 90 x 30 pixels, 3 icons in 3 files (\u00e9\u00e9\u00e9.ico, \u00e9\u00e9\u00fc.ico, "
     "\u00e9\u00e9\u00e2.ico)"},
};

class TixviewSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(TixviewSummary, FitsEightyColumnsByShorteningTheListOfFiles) {
  testing::ScratchDirectory scratch;
  std::vector<Bytes> records;
  for (std::size_t k = 0; k < GetParam().files.size(); ++k) {
    // One icon for each file, 30 pixels apart, so the width in the expected line is 30 times the
    // number of files.
    records.push_back(indexRecord(30 * static_cast<int>(k), 0, 1, GetParam().files[k]));
  }
  scratch.write("X.TIX", indexOf(records));
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  EXPECT_EQ(result.status, 0) << result.errors;
  // The whole output is compared, so an extra line or a wrapped one fails too. Standard error is
  // left unchecked, because the missing files bring a warning.
  EXPECT_EQ(result.output, GetParam().line + "\ntixview: wrote x.png\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, TixviewSummary, ::testing::ValuesIn(kSummaries),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The icons of a converter's run in mode 12 with the default scan area: 21
// icons a row, 11 rows, 60 to a file, the files named PIC.ico, then PI1.ICO
// to PI3.ICO (on disk PI1.ico to PI3.ico). Every pixel value 15, but icon 1
// holds one byte 16; PI3.ico holds 50 icons, not the 51 the index lists.
void writeDefaultScanAreaIcons(const testing::ScratchDirectory& scratch) {
  std::vector<Bytes> records;
  // Each file starts out as its leading 900 bytes, and the icons are appended behind them.
  std::vector<Bytes> files(4, Bytes(900, 0));
  for (int k = 0; k < 231; ++k) {
    // Icons 0 to 59 go to file 0, 60 to 119 to file 1, 120 to 179 to file 2 and 180 to 230 to file
    // 3.
    const int file = k / 60;
    const std::string name = file == 0 ? "PIC.ico" : "PI" + std::to_string(file) + ".ICO";
    // The last one, k = 230, is column 20 and row 10, so it lies at (600, 300) and ends the sheet
    // at 630 x 330. Its number is 230 % 60 + 1 = 51.
    records.push_back(indexRecord(30 * (k % 21), 30 * (k / 21), k % 60 + 1, name));
    // The last icon is listed but not stored, which is what brings up the warning about a file
    // that is too short.
    if (k < 230) files[static_cast<std::size_t>(file)].insert(files[static_cast<std::size_t>(file)].end(), 900, 15);
  }
  // Byte 900 is the first after the leading block, the top left pixel of icon 1.
  files[0][900] = 16;
  scratch.write("PIC.TIX", indexOf(records));
  scratch.write("PIC.ico", files[0]);
  scratch.write("PI1.ico", files[1]);
  scratch.write("PI2.ico", files[2]);
  scratch.write("PI3.ico", files[3]);
}

// 78 columns; the four names would take 95, three 89.
const std::string kDefaultScanAreaLine =
    "tixview: PIC.TIX: 630 x 330 pixels, 231 icons in 4 files (PIC.ico, \u2026, PI3.ico)";

// Runs tixview in a tmux window of 80 x 24 of its own (its own server) and
// returns what the window shows once it has ended.
std::vector<std::string> shownOn80x24(const testing::ScratchDirectory& scratch, const std::string& arguments) {
  // The process id keeps test programs that run at the same time from sharing one tmux server.
  const std::string socket = "tixview-test-" + std::to_string(::getpid());
  const auto tmux = [&](std::vector<std::string> words) {
    // Put in front of every command, so that all of them reach the same server. The empty
    // configuration keeps the settings of the user's own tmux out of the result.
    words.insert(words.begin(), {"-L", socket, "-f", "/dev/null"});
    return testing::runProgram("/usr/bin/tmux", words, scratch.path(), "", {}, 20);
  };
  // One line after the drawing, as a shell's prompt takes.
  tmux({"new-session", "-d", "-s", "run", "-x", "80", "-y", "24", "bash", "--norc", "--noprofile", "-c",
        "NO_COLOR=1 TESSELOR_PIXELS=none '" + std::string(TIXVIEW_BINARY) + "' " + arguments +
            "; printf 'status=%s' $?; sleep 600"});
  // Looks at the window every 50 ms, up to 200 times, until the status line that follows the
  // program is there. The sleep at the end of the command keeps the window open for this, as tmux
  // closes a window whose command has ended.
  std::string seen;
  for (int tries = 0; tries < 200 && seen.find("status=") == std::string::npos; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = tmux({"capture-pane", "-p", "-t", "run"}).output;
  }
  // Ends the server and with it the sleeping shell, once the text has been captured.
  tmux({"kill-server"});
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < seen.size();) {
    // The last row may lack its newline; find() then returns npos, the largest value, and min()
    // turns it into the end of the text.
    const std::size_t end = std::min(seen.find('\n', at), seen.size());
    rows.push_back(seen.substr(at, end - at));
    at = end + 1;
  }
  return rows;
}

TEST(Tixview, TheLinesSaidStayOnAn80By24TerminalAboveTheSheet) {
  testing::ScratchDirectory scratch;
  writeDefaultScanAreaIcons(scratch);
  const std::vector<std::string> rows = shownOn80x24(scratch, "PIC.TIX");
  std::string shown;
  // Joined again so that a failed check can print the whole screen.
  for (const std::string& row : rows) shown += row + "\n";
  // The checks below use rows 0 and 1 and start a search at row 2, so they need the rows to be
  // there.
  ASSERT_GE(rows.size(), 5u) << shown;
  EXPECT_EQ(rows[0], kDefaultScanAreaLine) << shown;
  EXPECT_EQ(rows[1], "tixview: 1 pixel byte outside 0 to 15, drawn as a magenta and black checker") << shown;
  // The sheet below them, as tall as the window leaves room for (the
  // warning takes two rows, the prompt one), then the warning and the prompt.
  const auto warning = std::find_if(rows.begin(), rows.end(),
                                    [](const std::string& row) { return row.starts_with("tixview: warning: "); });
  // Must hold before the loop below, which runs up to this row.
  ASSERT_NE(warning, rows.end()) << shown;
  // The 24 rows are shared out as 2 for the lines said, 19 for the sheet, 2 for the warning and 1
  // for the prompt.
  EXPECT_EQ(warning - rows.begin(), 2 + 19) << shown;
  for (auto row = rows.begin() + 2; row != warning; ++row) {
    EXPECT_NE(row->find("\u2588"), std::string::npos) << "a row of the sheet: " << shown;
  }
  // The status is on the last row captured, so nothing follows it; with the first line still in
  // row 0, nothing has scrolled away either.
  EXPECT_EQ(rows.back(), "status=0") << shown;
  EXPECT_LE(rows.size(), 24u);
}

}  // namespace
}  // namespace tesselor
