// tixview: icon index and icon image files made by hand (and by a real
// conversion), drawn to a PNG that libpng reads back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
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
  Bytes bytes(900);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) bytes[static_cast<std::size_t>(30 * c + r)] = static_cast<unsigned char>(value(c, r));
  }
  return bytes;
}

Bytes iconFile(const std::vector<Bytes>& icons) {
  Bytes file(900, 0);  // the leading 900 zero bytes
  for (const Bytes& i : icons) file.insert(file.end(), i.begin(), i.end());
  return file;
}

// The reference colour of a pixel value, each 6-bit component widened to
// 8 bits as the VGA shows it.
std::array<int, 3> referenceRgb(int value) {
  const ReferenceColour& c = kReferencePalette[static_cast<std::size_t>(value)];
  return {testing::widenSixBits(c.red), testing::widenSixBits(c.green), testing::widenSixBits(c.blue)};
}

constexpr std::array<int, 3> kMagenta{255, 0, 255};
constexpr std::array<int, 3> kBlack{0, 0, 0};

// Three icons: two in the first file, one in a numbered file named in
// capitals; the files on disk spelled in other cases.
class TixviewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes index = indexRecord(0, 0, 1, "PIC.ico");
    for (const Bytes& r : {indexRecord(30, 0, 2, "PIC.ico"), indexRecord(0, 30, 1, "PI1.ICO")}) {
      index.insert(index.end(), r.begin(), r.end());
    }
    scratch.write("PIC.TIX", index);
    scratch.write("pic.ico", iconFile({icon(first), icon(second)}));
    scratch.write("PI1.ico", iconFile({icon(third)}));
  }
  static int first(int c, int r) { return (c + r) % 16; }
  static int second(int c, int r) { return (c * 3 + r) % 16; }
  // Two pixel bytes 16, as option N in mode 13 writes for the brightest pixels.
  static int third(int c, int r) { return c == 4 && (r == 7 || r == 8) ? 16 : (c / 2) % 16; }
  testing::ScratchDirectory scratch;
};

TEST_F(TixviewFiles, PngShowsEveryIconAtItsIndexPositionInTheReferenceColours) {
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 60);
  ASSERT_EQ(png.height, 60);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(png.at(c, r), referenceRgb(first(c, r))) << c << ", " << r;
      EXPECT_EQ(png.at(30 + c, r), referenceRgb(second(c, r))) << c << ", " << r;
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
  EXPECT_NE(result.output.find("3 icons in 2 icon image files (pic.ico, PI1.ico)"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("2 pixel bytes lie outside 0 to 15"), std::string::npos) << result.output;
}

// A symbolic link in the PNG's place is never followed, as by the other
// programs: refused, and the file it points to kept.
TEST_F(TixviewFiles, APngOverASymbolicLinkIsRefusedAndItsTargetKept) {
  scratch.write("elsewhere.png", std::string("kept"));
  std::filesystem::create_symlink("elsewhere.png", scratch.path() / "link.png");
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "link.png"}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.errors.find("tixview: link.png: not a regular file"), std::string::npos) << result.errors;
  EXPECT_EQ(scratch.read("elsewhere.png"), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
}

const std::string kBlankIcons = " icons drawn in colour 0, their icon image files missing or too short: ";

// The PNG never takes the place of what it shows: the index, or an icon
// image file under the name the index gives it (found whatever its case
// only when spelled so on disk; here the output names it exactly).
TEST_F(TixviewFiles, APngOverTheIndexOrAnIconImageFileIsRefusedAndTheFilesKept) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"PIC.TIX", "PIC.TIX"}, {"pic.ico", "pic.ico"}, {"PI1.ico", "PI1.ico"}};
  const auto before = scratch.read("PIC.TIX");
  const auto icons = scratch.read("pic.ico");
  for (const auto& [output, input] : cases) {
    const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", output}, scratch.path());
    EXPECT_EQ(result.status, 1) << output;
    EXPECT_NE(
        result.errors.find("tixview: " + output + ": is " + input + ", which this run reads; it is not written over"),
        std::string::npos)
        << result.errors;
  }
  EXPECT_EQ(scratch.read("PIC.TIX"), before);
  EXPECT_EQ(scratch.read("pic.ico"), icons);
  EXPECT_EQ(scratch.list(), (std::vector<std::string>{"PI1.ico", "PIC.TIX", "pic.ico"}));
}

TEST_F(TixviewFiles, AMissingIconFilesIconsAreDrawnInColourZeroAndCounted) {
  std::filesystem::remove(scratch.path() / "PI1.ico");
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "tixview: warning: 1 of 3" + kBlankIcons + "PI1.ICO no such file\n");
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 60);
  ASSERT_EQ(png.height, 60);
  for (int c = 0; c < 30; ++c) {
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(png.at(c, r), referenceRgb(first(c, r))) << c << ", " << r;
      EXPECT_EQ(png.at(c, 30 + r), referenceRgb(0)) << c << ", " << r;
    }
  }
}

TEST_F(TixviewFiles, AMissingIconFileIsToldTheSameWayWhenTheIconsAreDrawnOnTheTerminal) {
  std::filesystem::remove(scratch.path() / "PI1.ico");
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX"}, scratch.path(), "", {"TESSELOR_PIXELS=none"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "tixview: warning: 1 of 3" + kBlankIcons + "PI1.ICO no such file\n");
  EXPECT_NE(result.output.find("3 icons in 2 icon image files (pic.ico, PI1.ICO)"), std::string::npos) << result.output;
}

TEST_F(TixviewFiles, AShortIconFilesMissingIconIsDrawnInColourZeroAndCounted) {
  // Icon 2 needs bytes 1800 to 2699; 100 of them are there, and not drawn.
  Bytes cut = iconFile({icon(first), icon(second)});
  cut.resize(900 + 900 + 100);
  scratch.write("pic.ico", cut);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  EXPECT_EQ(result.status, 0);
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
  EXPECT_EQ(result.errors, "tixview: warning: 6 of 6" + kBlankIcons +
                               "P0.ICO no such file, P1.ICO no such file, P2.ICO no such file, P3.ICO no such file "
                               "and 2 more\n");
  EXPECT_EQ(testing::readPng(scratch.path() / "x.png").width, 180);
}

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
  ASSERT_EQ(longer.size(), 37u);
  index.insert(index.end(), longer.begin(), longer.end());
  scratch.write("PICTUR10.ico", iconFile({icon([](int, int) { return 5; })}));
  scratch.write("picture10.ico", iconFile({icon([](int, int) { return 11; })}));
  scratch.write("X.TIX", index);
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  ASSERT_EQ(png.width, 60);
  EXPECT_EQ(png.at(10, 10), referenceRgb(5));
  EXPECT_EQ(png.at(40, 10), referenceRgb(11));
}

// The records of an index file, read here on their own.
struct Record {
  int x, y, number;
  std::string name;
};
std::vector<Record> readRecords(const Bytes& bytes) {
  std::vector<Record> records;
  for (std::size_t at = 0; at + 14 <= bytes.size();) {
    const std::size_t n = bytes[at + 13];
    records.push_back({bytes[at] | (bytes[at + 1] << 8), bytes[at + 2] | (bytes[at + 3] << 8), bytes[at + 4],
                       std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 14),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 14 + n))});
    at += 24 + std::max<std::size_t>(n, 12);
  }
  return records;
}

TEST(Tixview, ShowsTheIconsOfARealConversion) {
  testing::ScratchDirectory scratch;
  // A 16-colour picture of 320 x 200, converted in mode 13 to greys (option G).
  scratch.write("PIC.GIF", testing::encodeWithGiflib(testing::photoLikePicture(320, 200, 4)));
  const auto conversion = testing::runProgram(TESSELOR_BINARY, {"PIC", "0G"}, scratch.path());
  ASSERT_EQ(conversion.status, 0) << conversion.output << conversion.errors;
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"PIC.TIX", "icons.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const std::vector<Record> records = readRecords(scratch.read("PIC.TIX"));
  ASSERT_EQ(records.size(), 70u) << "10 icons a row, 7 rows";
  EXPECT_NE(result.output.find("70 icons in 2 icon image files (PIC.ico, PI1.ico)"), std::string::npos)
      << result.output;
  const testing::PngPicture png = testing::readPng(scratch.path() / "icons.png");
  ASSERT_EQ(png.width, 300);
  ASSERT_EQ(png.height, 210);
  for (const Record& record : records) {
    const Bytes file = scratch.read(record.name == "PIC.ico" ? "PIC.ico" : "PI1.ico");
    const auto number = static_cast<std::size_t>(record.number);
    ASSERT_GE(file.size(), 900u * (number + 1)) << record.name;
    for (int c = 0; c < 30; c += 7) {
      for (int r = 0; r < 30; r += 5) {
        const int value = file[900u * number + 30u * static_cast<std::size_t>(c) + static_cast<std::size_t>(r)];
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
  Bytes index;
  for (const Bytes& r : records) index.insert(index.end(), r.begin(), r.end());
  return index;
}

// An icon of one colour.
Bytes flat(int value) {
  return icon([value](int, int) { return value; });
}

struct HostileCase {
  const char* name;
  // Prepares the directory: PIC.ico (icon 1 in colour 5, icon 2 in colour 9)
  // is there already; X.TIX is the index unless the case says otherwise.
  std::function<void(const std::filesystem::path&)> setup;
  int status;
  std::string errors;         // exactly
  int width = 0, height = 0;  // the sheet drawn, for status 0
  int colourAtCorner = -1;    // reference colour at the sheet's (0, 0)
  std::vector<std::string> arguments{"X.TIX", "x.png"};
};

const std::string kOneBlank =
    "tixview: warning: 1 of 1 icons drawn in colour 0, their icon image files missing or too short: ";

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::function<void(const std::filesystem::path&)> indexNaming(const std::string& name, int x = 0, int y = 0) {
  return [=](const std::filesystem::path& directory) {
    writeFile(directory / "X.TIX", indexOf({indexRecord(x, y, 1, name)}));
  };
}

const std::string kOnlyPlainNames =
    ": not a plain file name; icon image files are read only from the index's own directory\n";
const std::string kLinkOut = " no such file (a symbolic link out of the index's directory is not followed)\n";

const HostileCase kHostileCases[] = {
    {"ARecordNamingEtcServicesIsRefused", indexNaming("/etc/services"), 1, "tixview: /etc/services" + kOnlyPlainNames},
    {"ARecordNamingTheParentDirectoryIsRefused",
     [](const std::filesystem::path& directory) {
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
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "PIC.ICO")}));
     },
     0, "", 30, 30, 5},
    {"ANameSpelledExactlyAsOnDiskIsThatFile",
     [](const std::filesystem::path& directory) {
       writeFile(directory / "pic.ico", iconFile({flat(11)}));
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "pic.ico")}));
     },
     0, "", 30, 30, 11},
    {"ASymbolicLinkOutOfTheDirectoryIsNotFollowed",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_directory(directory / "in");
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
       std::filesystem::create_symlink("/dev/zero", directory / "Z.ico");
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "Z.ico")}));
     },
     0, kOneBlank + "Z.ico" + kLinkOut, 30, 30, 0},
    {"ASymbolicLinkWithinTheDirectoryIsFollowed",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_symlink("PIC.ico", directory / "L.ico");
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 2, "L.ico")}));
     },
     0, "", 30, 30, 9},
    {"AFifoIconFileIsTheMissingFile",
     [](const std::filesystem::path& directory) {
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
       writeFile(directory / "X.TIX", indexOf({indexRecord(0, 0, 1, "PIC.ico")}));
       std::filesystem::resize_file(directory / "X.TIX", std::uintmax_t{1} << 30);
     },
     1, "tixview: X.TIX: 1073741824 bytes, more than an icon index holds (at most 16777216)\n"},
    {"IconFilesComeFromTheIndexsDirectory",
     [](const std::filesystem::path& directory) {
       std::filesystem::create_directory(directory / "in");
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
  scratch.write("PIC.ico", iconFile({flat(5), flat(9)}));
  c.setup(scratch.path());
  const auto result = testing::runProgram(TIXVIEW_BINARY, c.arguments, scratch.path(), "", {}, 30);
  EXPECT_EQ(result.status, c.status) << result.errors;
  if (c.status != 0) {
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "x.png"));
    return;
  }
  EXPECT_EQ(result.errors, c.errors);
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  EXPECT_EQ(png.width, c.width);
  EXPECT_EQ(png.height, c.height);
  if (png.width > 0) {
    EXPECT_EQ(png.at(0, 0), referenceRgb(c.colourAtCorner));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileIndex, ::testing::ValuesIn(kHostileCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Tixview, SaysWhereASheetThatDoesNotStartAtTheCornerLies) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.ico", iconFile({flat(5), flat(9)}));
  scratch.write("X.TIX", indexOf({indexRecord(100, 40, 1, "PIC.ico"), indexRecord(160, 40, 2, "PIC.ico")}));
  const auto result = testing::runProgram(TIXVIEW_BINARY, {"X.TIX", "x.png"}, scratch.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("2 icons in 1 icon image file (PIC.ico), 90 x 30 pixels from (100, 40)"),
            std::string::npos)
      << result.output;
  const testing::PngPicture png = testing::readPng(scratch.path() / "x.png");
  ASSERT_EQ(png.width, 90);
  EXPECT_EQ(png.at(0, 0), referenceRgb(5));
  EXPECT_EQ(png.at(45, 15), kBlack) << "between the icons";
  EXPECT_EQ(png.at(60, 0), referenceRgb(9));
}

}  // namespace
}  // namespace tesselor
