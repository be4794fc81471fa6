// What a run prints and names: the default output name, the warning for a
// name that does not suit the converter, the size line and the command to
// run next (which is then run, as a user would), the picture's own
// colours, dithering, and closed standard descriptors.

#include <gtest/gtest.h>

#include <set>

#include "picture_files.h"
#include "prepare/output_name.h"
#include "support/gif_fixtures.h"
#include "support/icon_expectations.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

// `name` becomes part of the test's name, so it must be unique in its table and hold only letters,
// digits or underscores.
struct NameCase {
  std::string name;
  std::string input;
  std::string output;
};

// googletest finds this by argument-dependent lookup and shows the case's name instead of a dump
// of its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class DefaultOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultOutputName, IsADosNameThatDoesNotEndInADigit) {
  EXPECT_EQ(prepare::defaultOutputName(GetParam().input), GetParam().output);
}

// A base has at most eight characters. One that would end in a digit gets an underscore, which
// leaves seven for the rest: DSC01234 keeps its five digits and has room for two letters,
// DS01234_. Where the cut itself leaves a digit last, as in HOLIDAY2 from holiday2024beach, that
// digit goes instead.
const NameCase kNames[] = {
    {"CapitalsAndGif", "photo.jpg", "PHOTO.GIF"},
    {"DirectoryDropped", "pictures/cat.png", "CAT.GIF"},
    {"EightCharactersAtMost", "landscape.webp", "LANDSCAP.GIF"},
    {"OnlyLettersAndDigits", "my cat-photo.png", "MYCATPHO.GIF"},
    {"DigitsAtTheEndKeptBeforeAnUnderscore", "IMG_0042.JPG", "IMG0042_.GIF"},
    {"TheLastSevenDigitsKept", "photo-20240101-123456.jpg", "1123456_.GIF"},
    {"TheStartFillsWhatTheDigitsLeave", "DSC01234.JPG", "DS01234_.GIF"},
    {"OneDigitAfterALongName", "holiday7.png", "HOLIDA7_.GIF"},
    {"DigitLeftLastByTheCutDropped", "holiday2024beach.png", "HOLIDAY.GIF"},
    {"DigitsInsideKeptAfterTheCut", "b52bomber.png", "B52BOMBE.GIF"},
    {"OnlyTheLastExtensionGoes", "scan.2.tif", "SCAN2_.GIF"},
    {"DigitsOnlyKeepTheirDigits", "2024.png", "2024_.GIF"},
    {"NoLettersAtAll", "___.png", "PICTURE.GIF"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, DefaultOutputName, ::testing::ValuesIn(kNames),
                         [](const auto& testCase) { return testCase.param.name; });

// A batch of camera photographs: every one its own base, none of whose
// numbered icon files (the base without its last character, then the
// counter 1, 2, ...) takes the first file's name or another base's.
TEST(DefaultBaseName, CameraPhotosGetOneEachThatTheirIconFilesKeep) {
  std::set<std::string> bases;
  for (int number = 1; number <= 200; ++number) {
    std::string digits = std::to_string(number);
    // Pads to four digits as cameras do: 7 gets three zeros and becomes 0007. Numbers here have at
    // most three digits, so the subtraction cannot wrap.
    digits.insert(0, 4 - digits.size(), '0');
    const std::string base = prepare::defaultBaseName("photos/IMG_" + digits + ".JPG");
    EXPECT_EQ(base, "IMG" + digits + "_");
    for (int counter = 1; counter <= 9; ++counter) {
      // For IMG0007_ the numbered names are IMG00071 to IMG00079; the underscore keeps the base
      // itself out of that series.
      EXPECT_NE(base.substr(0, base.size() - 1) + std::to_string(counter), base);
    }
    bases.insert(base);
  }
  // The set drops duplicates, so 200 entries mean that no two photographs share a base.
  EXPECT_EQ(bases.size(), 200u);
  // Each pair is tried in both orders, so an answer that depended on the order of the arguments
  // would show.
  for (const std::string& base : bases) {
    for (const std::string& other : bases) {
      if (base != other) {
        EXPECT_FALSE(prepare::iconFamiliesOverlap(base, other)) << base << " " << other;
      }
    }
  }
}

struct WarningCase {
  std::string name;
  std::string output;
  bool warned;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class OutputNameWarning : public ::testing::TestWithParam<WarningCase> {};

// The warning is printed and the file is still written as asked.
TEST_P(OutputNameWarning, WarnsAndWritesAsAsked) {
  const WarningCase& c = GetParam();
  ScratchDirectory directory;
  // Any readable picture will do, as only the output name matters here.
  writePng(directory.path() / "photo.png", makeGrid(90, 60, [](int x, int) { return x % 16; }), PngKind::Rgb8);
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"photo.png", c.output}, directory.path());
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_TRUE(std::filesystem::exists(directory.path() / c.output));
  if (c.warned) {
    // Position 0 means that the message opens the error output. With the single newline checked
    // next, the warning is the only line there.
    EXPECT_EQ(result.errors.find("tessprep: warning: the output name " + c.output), 0u) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  } else {
    EXPECT_EQ(result.errors, "");
  }
}

// Pairs on both sides of each rule: eight characters pass and nine do not, a digit passes inside
// the name but not at its end.
const WarningCase kWarnings[] = {
    {"EightCharacters", "ABCDEFGH.GIF", false}, {"NineCharacters", "ABCDEFGHI.GIF", true},
    {"EndsInADigit", "PIC2.GIF", true},         {"DigitInside", "P2C.GIF", false},
    {"HoldsABlank", "MY PIC.GIF", true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNameWarning, ::testing::ValuesIn(kWarnings),
                         [](const auto& testCase) { return testCase.param.name; });

// The input lies in a subdirectory while the program runs in the scratch directory, so a file
// written beside its source would be missed by the last check.
TEST(PrepareRun, DefaultOutputGoesToTheCurrentDirectory) {
  ScratchDirectory directory;
  std::filesystem::create_directory(directory.path() / "pictures");
  writePng(directory.path() / "pictures" / "Holiday-2024.png", makeGrid(640, 480, [](int, int y) { return y % 16; }),
           PngKind::Rgb8);
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"pictures/Holiday-2024.png"}, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  // Icons are 30 pixels square, so the command scans 21 x 30 = 630 of the 640 columns and all 16 x
  // 30 = 480 rows. The doubled backslashes are deliberate: the program prints a backslash and an
  // n, which the shell's printf turns into line ends.
  EXPECT_EQ(result.output,
            "HOL2024_.GIF: 640 x 480, reference colours, for mode 1 (640 x 480); tesselor scans 0,0 to 630,330 by "
            "default\nprintf '0\\n0\\n630\\n480\\n' | tscor && tesselor HOL2024_ 1N-\n");
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "HOL2024_.GIF"));
}

// A picture smaller than the default scan area: the printed command gives
// tscor the area of the whole icons inside the picture, and running it as
// printed makes exactly those icons, in the picture's colour values.
TEST(PrepareRun, CommandForASmallerPictureScansOnlyThePicture) {
  ScratchDirectory directory;
  // The values change along both axes at different rates, so swapped axes or an icon from the
  // wrong place would not match.
  const ColourGrid grid = makeGrid(200, 150, [](int x, int y) { return (x / 3 + y / 2) % 16; });
  writePng(directory.path() / "small.png", grid, PngKind::Rgb8);
  const ProcessResult prepared = runProgram(TESSPREP_BINARY, {"small.png", "PIC.GIF"}, directory.path());
  ASSERT_EQ(prepared.status, 0) << prepared.errors;
  // 200 columns hold six whole icons (180) and 150 rows hold five. The text serves twice, as the
  // expected output and as the command run below.
  const std::string command = "printf '0\\n0\\n180\\n150\\n' | tscor && tesselor PIC 1N-";
  EXPECT_EQ(prepared.output,
            "PIC.GIF: 200 x 150, reference colours, for mode 1 (640 x 480); tesselor scans 0,0 to 630,330 by "
            "default\n" +
                command + "\n");

  const std::string binaries = std::filesystem::path(TESSELOR_BINARY).parent_path().string();
  // The directory of the tesselor binary comes first, so that the bare names in the command are
  // found there; the system directories follow for the ordinary tools.
  const std::string path = "PATH=" + binaries + ":/usr/bin:/bin";
  const ProcessResult converted = runProgram("/bin/sh", {"-c", command}, directory.path(), "", {path});
  ASSERT_EQ(converted.status, 0) << converted.errors;
  const std::vector<unsigned char> file = directory.read("PIC.ico");
  // The comparison starts after the file's first 900 bytes. What follows must be 30 icons of 900
  // bytes, 27000 in all.
  const IconBytes icons(file.begin() + 900, file.end());
  EXPECT_EQ(icons.size(), 6u * 5u * 900u) << "6 icons a band, 5 bands";
  // The expected icons come from the grid and not from the GIF, so this checks the whole way from
  // PNG to icon file. Comparing inside EXPECT_TRUE keeps a failure from printing thousands of
  // bytes.
  EXPECT_TRUE(icons == expectedForwardIcons([&](int x, int y) { return grid.at(x, y); },
                                            [](int value) { return static_cast<std::uint8_t>(value); }, 0, 0, 6, 5));
}

TEST(PrepareRun, PictureColoursAreKeptForMatchingInTheConverter) {
  ScratchDirectory directory;
  // Five colours that are not reference colours.
  const std::vector<Colour> colours = {{200, 100, 50}, {10, 220, 130}, {90, 90, 250}, {255, 255, 0}, {30, 30, 30}};
  // Squares of 10 x 10 pixels that step through the five colours. The same list is written as the
  // picture's indices and later serves as the model.
  std::vector<int> which;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) which.push_back((x / 10 + y / 10) % 5);
  }
  writePalettePng(directory.path() / "own.png", ColourGrid{100, 60, which}, colours);
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"own.png", "PIC.GIF", "--palette", "picture"}, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  // The size line is cut off at the first newline. What remains is the command: 100 columns hold
  // three whole icons (90) and 60 rows hold two.
  EXPECT_EQ(result.output.substr(result.output.find('\n') + 1),
            "printf '0\\n0\\n90\\n60\\n' | tscor && tesselor PIC 1-\n");
  const std::vector<unsigned char> gif = directory.read("PIC.GIF");
  const std::vector<std::uint8_t> indices = decodeWithGiflib(gif);
  ASSERT_EQ(indices.size(), 6000u);
  // Byte 10 of a GIF is the packed field of the screen descriptor; its low three bits hold the
  // table's size as a power of two, less one. A value of 3 means 2^4 = 16 colours.
  EXPECT_LE((gif[10] & 7) + 1, 4) << "at most 16 colours in mode 1";
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // The global colour table follows 6 bytes of signature and 7 of screen descriptor, with three
    // bytes an entry: index 2 starts at 13 + 6 = 19. Colours are compared and not indices, since
    // the GIF may order its palette differently from the source.
    const std::size_t at = 13 + 3 * std::size_t{indices[i]};
    const Colour& wanted = colours[static_cast<std::size_t>(which[i])];
    // ASSERT ends the test at the first wrong pixel, where EXPECT could report thousands.
    ASSERT_TRUE(gif[at] == wanted.red && gif[at + 1] == wanted.green && gif[at + 2] == wanted.blue)
        << "pixel " << i << " has colour " << int(gif[at]) << "," << int(gif[at + 1]) << "," << int(gif[at + 2]);
  }
}

// A flat grey halfway between two reference greys: error diffusion mixes
// the two, the nearest colour takes one of them everywhere.
TEST(PrepareRun, DitheringMixesColoursAndNoDitherTakesTheNearest) {
  for (const bool dither : {true, false}) {
    SCOPED_TRACE(dither ? "dithered" : "--no-dither");
    ScratchDirectory directory;
    // Reference greys 13 and 14 are 64 and 164 here; 114 lies between.
    writeFlatGreyPng(directory.path() / "grey.png", 64, 64, 114);
    std::vector<std::string> arguments{"grey.png", "PIC.GIF"};
    if (!dither) arguments.push_back("--no-dither");
    const ProcessResult result = runProgram(TESSPREP_BINARY, arguments, directory.path());
    ASSERT_EQ(result.status, 0) << result.errors;
    const std::vector<std::uint8_t> indices = decodeWithGiflib(directory.read("PIC.GIF"));
    // Only which indices occur matters, so the test does not depend on the dithering pattern.
    const std::set<std::uint8_t> used(indices.begin(), indices.end());
    if (dither) {
      // Equality also rules out a third colour, not just the absence of one of the two.
      EXPECT_EQ(used, (std::set<std::uint8_t>{13, 14}));
    } else {
      EXPECT_EQ(used.size(), 1u);
      // 114 is 50 away from both 64 and 164, so either grey is a right answer, as long as it is
      // the only one.
      EXPECT_TRUE(used.count(13) == 1 || used.count(14) == 1);
    }
  }
}

// A newly opened file gets the lowest free descriptor. With 0, 1 and 2 closed, a picture file
// could land on one of them and receive text meant for the terminal.
TEST(PrepareRun, ClosedStandardDescriptorsDoNotTakeTheFiles) {
  ScratchDirectory directory;
  writePng(directory.path() / "photo.png", makeGrid(64, 48, [](int x, int) { return x % 16; }), PngKind::Rgb8);
  // `exec` replaces the shell with tessprep, which then starts with the three descriptors closed
  // and whose own status is the one returned.
  const std::string command = std::string("exec ") + TESSPREP_BINARY + " photo.png PIC.GIF <&- >&- 2>&-";
  const ProcessResult result = runProgram("/bin/sh", {"-c", command}, directory.path());
  EXPECT_EQ(result.status, 0);
  const std::vector<unsigned char> gif = directory.read("PIC.GIF");
  // Decoding to the full pixel count shows that the GIF is whole, and the listing below that no
  // other file was left behind.
  EXPECT_EQ(decodeWithGiflib(gif).size(), 64u * 48u);
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PIC.GIF", "photo.png"}));
}

TEST(PrepareRun, HelpAndVersion) {
  ScratchDirectory directory;
  const ProcessResult help = runProgram(TESSPREP_BINARY, {"--help"}, directory.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.find("Usage: tessprep --icons PICTURE... [--output-dir DIR] [options]\n"), 0u);
  // Every line fits a terminal of 80 columns.
  std::size_t start = 0;
  while (start < help.output.size()) {
    const std::size_t end = help.output.find('\n', start);
    // `end` is the position of the newline, which is not counted: a line of exactly 80 characters
    // passes.
    EXPECT_LE(end - start, 80u) << help.output.substr(start, end - start);
    start = end + 1;
  }
  const ProcessResult version = runProgram(TESSPREP_BINARY, {"--version"}, directory.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.find("tessprep "), 0u);
  // Neither option may leave a file behind.
  EXPECT_TRUE(directory.list().empty());
}

}  // namespace
}  // namespace tesselor::testing
