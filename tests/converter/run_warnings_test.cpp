// When the icon image files and the index disagree, and the nearest area
// that agrees; numbered icon image files left from an earlier run; the line
// for a key typed ahead. Every expected value is worked out by hand from the
// scan and index rules (noted beside each case).

#include "converter/run_warnings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "converter/options.h"
#include "converter/program_flow.h"
#include "platform/memory_file_system.h"
#include "support/converter_harness.h"
#include "support/gif_fixtures.h"
#include "support/param_names.h"

namespace tesselor {
namespace {

struct AreaCase {
  const char* name;
  int mode;
  bool scale, backwards;
  ScanArea area;
  std::vector<std::string> reasons;
  std::optional<ScanArea> nearest;
};

void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.name; }

Options optionsOf(const AreaCase& c) {
  Options options;
  options.displayMode = static_cast<std::int16_t>(c.mode);
  options.screenWidth = c.mode == 13 ? 320 : 640;
  options.screenHeight = c.mode == 13 ? 200 : 480;
  options.scale = c.scale ? 1 : 0;
  options.backwards = c.backwards ? 1 : 0;
  return options;
}

const std::string kRowsOf3Against2 = "is 3 rows of icons high in the index but 2 in the icon image files";

// clang-format off
const AreaCase kAreas[] = {
    // 300 = 10 icons; 200 / 30 = 6.67: 7 rows and 7 bands.
    {"Mode13Default", 13, false, false, {0, 0, 300, 200}, {}, std::nullopt},
    // 630 = 21 icons, 330 = 11 rows and bands.
    {"Mode12Default", 12, false, false, {0, 0, 630, 330}, {}, std::nullopt},
    {"Mode12DefaultBackwards", 12, false, true, {0, 0, 630, 330}, {}, std::nullopt},
    // 300 = 5 icons of 60; 200 / 60 rounded up: 4 rows and 4 bands, even columns.
    {"Mode13DefaultScaled", 13, true, false, {0, 0, 300, 200}, {}, std::nullopt},
    // With B the fourth band reads rows 20 down to -39, odd ones among them:
    // 180 (3 bands of 60) reaches row 1 at most.
    {"Mode13DefaultScaledBackwards", 13, true, true, {0, 0, 300, 200},
     {"reaches above the screen in its last band (options S and B)"}, ScanArea{0, 0, 300, 180}},
    // 630 / 60 = 10.5: a band holds 10.5 icons; 10 (halves to even) give 600;
    // 330 / 60 rounded up is 6 rows and 6 bands, and stays.
    {"Mode12DefaultScaled", 12, true, false, {0, 0, 630, 330},
     {"is not a whole number of 60-pixel icons wide"}, ScanArea{0, 0, 600, 330}},
    // 195 / 30 = 6.5: 6 (halves to even), 180.
    {"WidthOffTheGrid", 12, false, false, {0, 0, 195, 330},
     {"is not a whole number of 30-pixel icons wide"}, ScanArea{0, 0, 180, 330}},
    {"WidthOffTheGridFromAnInnerCorner", 12, false, false, {45, 60, 250, 150},
     {"is not a whole number of 30-pixel icons wide"}, ScanArea{45, 60, 255, 150}},  // 205 / 30 = 6.83: 7
    // 75 / 30 = 2.5: 3 rows rounded up, 2 bands (halves to even), 60 high.
    {"HeightOf75", 13, false, false, {0, 0, 300, 75}, {kRowsOf3Against2}, ScanArea{0, 0, 300, 60}},
    // 105 / 30 = 3.5: 4 rows and 4 bands (halves to even).
    {"HeightOf105", 13, false, false, {0, 0, 300, 105}, {}, std::nullopt},
    // 80 / 30 = 2.67: 3 rows and 3 bands.
    {"HeightOf80", 13, false, false, {0, 0, 300, 80}, {}, std::nullopt},
    // 40 / 30 = 1.33: 2 rows, 1 band; 30 high.
    {"HeightOf40", 13, false, false, {0, 20, 300, 60},
     {"is 2 rows of icons high in the index but 1 in the icon image files"}, ScanArea{0, 20, 300, 50}},
    {"WidthAndHeight", 13, false, false, {0, 0, 195, 75},
     {"is not a whole number of 30-pixel icons wide", kRowsOf3Against2}, ScanArea{0, 0, 180, 60}},
    // Option S writes even columns only: from 45 none at all, and no area
    // from there agrees.
    {"ScaledFromAnOddColumn", 13, true, false, {45, 0, 165, 120},
     {"starts at an odd column, which option S never writes"}, std::nullopt},
    {"ScaledBackwardsFromAnOddColumn", 13, true, true, {45, 0, 165, 120},
     {"starts at an odd column, which option S never writes"}, std::nullopt},
    // 200, 0, 120, 90 as the snapping leaves it: inverted, nothing read.
    {"Inverted", 13, false, false, {200, 0, 120, 90}, {"holds no pixel"}, ScanArea{200, 0, 230, 90}},
    {"NoHeight", 13, false, false, {0, 60, 90, 60}, {"holds no pixel"}, ScanArea{0, 60, 90, 90}},
    // From x = 300 not even one icon fits on the 320 pixels.
    {"NoRoomForAnIcon", 13, false, false, {300, 0, 320, 90},
     {"is not a whole number of 30-pixel icons wide"}, std::nullopt},
    // 289 / 30 = 9.63: 10 icons would end at 330; as many as fit, 9, end at 300.
    {"NearestWidthBeyondTheScreen", 13, false, false, {30, 0, 319, 90},
     {"is not a whole number of 30-pixel icons wide"}, ScanArea{30, 0, 300, 90}},
};
// clang-format on

class AreaAgreementCases : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaAgreementCases, NameWhyAndTheNearestAreaThatAgrees) {
  const AreaCase& c = GetParam();
  const AreaAgreement agreement = checkAreaAgreement(optionsOf(c), c.area);
  EXPECT_EQ(agreement.reasons, c.reasons);
  EXPECT_EQ(agreement.nearest, c.nearest);
  EXPECT_EQ(areaWarning(optionsOf(c), c.area, "PIC.TIX").has_value(), !c.reasons.empty());
}

INSTANTIATE_TEST_SUITE_P(Areas, AreaAgreementCases, ::testing::ValuesIn(kAreas), testing::PrintedName());

TEST(AreaWarning, IsOneLineNamingTheAreaWhyAndWhatWouldAgree) {
  Options options;
  options.displayMode = 12, options.screenWidth = 640, options.screenHeight = 480;
  EXPECT_EQ(areaWarning(options, ScanArea{0, 0, 195, 330}, "PIC.TIX"),
            "tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 0, 0, 195, 330 is not "
            "a whole number of 30-pixel icons wide; 0, 0, 180, 330 would agree");
  EXPECT_EQ(areaWarning(options, ScanArea{0, 0, 195, 75}, "PIC.TIX"),
            "tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 0, 0, 195, 75 is not a "
            "whole number of 30-pixel icons wide and " +
                kRowsOf3Against2 + "; 0, 0, 180, 60 would agree");
  options.scale = 1;
  EXPECT_EQ(areaWarning(options, ScanArea{45, 0, 165, 120}, "X.TIX"),
            "tesselor: warning: the icon image files do not agree with X.TIX: the scan area 45, 0, 165, 120 starts "
            "at an odd column, which option S never writes; no area with its left and top would agree");
}

TEST(TypedKeyWarning, SaysWhereDecodingStopped) {
  EXPECT_EQ(typedKeyWarning(37, 200),
            "tesselor: warning: a key typed ahead ended decoding at image row 37 of 200, before the picture's end "
            "code; the icons hold only what was drawn by then");
}

struct StaleCase {
  const char* name;
  std::string baseName;
  std::int16_t lastCounter;
  std::vector<std::string> onDisk;
  std::vector<std::string> stale;
};

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const StaleCase kStale[] = {
    {"NoneLeft", "PIC", 2, {"PIC.GIF", "PIC.ico", "PI1.ico", "PI2.ico", "PIC.TIX"}, {}},
    // Wrote PIC.ico and PI1.ico; left: 2, 3, 12 and a case variant of 1.
    {"LeftInAnyCase", "PIC", 1,
     {"PIC.ico", "PI1.ico", "pi1.ico", "PI12.ico", "PI2.ico", "pi3.ICO", "PI01.ico", "PI0.ico", "PIX.ico",
      "PI2.ico.bak", "PI2.icon", "PIC1.ico", "QI4.ico", "PI.ico"},
     {"pi1.ico", "PI2.ico", "pi3.ICO", "PI12.ico"}},
    // A base name of one character: numbered names are digits only.
    {"OneCharacterBase", "P", 0, {"P.ico", "1.ico", "20.ico", "P1.ico"}, {"1.ico", "20.ico"}},
    // PIC1 + counter 1 would be PIC1.ico, the first file itself: skipped, so
    // counter 2 wrote PIC2.ico.
    {"BaseEndingInADigit", "PIC1", 2, {"PIC1.ico", "PIC2.ico", "PIC3.ico", "pic1.ico"}, {"pic1.ico", "PIC3.ico"}},
};
// clang-format on

class StaleIconFiles : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleIconFiles, AreNamedAndLeftWhereTheyAre) {
  const StaleCase& c = GetParam();
  MemoryFileSystem files;
  for (const std::string& name : c.onDisk) files.addFile(name, std::string_view("x"));
  EXPECT_EQ(staleIconFiles(files, c.baseName, c.lastCounter), c.stale);
  EXPECT_EQ(files.files().size(), c.onDisk.size()) << "nothing removed";
}

INSTANTIATE_TEST_SUITE_P(Directories, StaleIconFiles, ::testing::ValuesIn(kStale), testing::PrintedName());

TEST(StaleFilesWarning, NamesEachFileOnOneLine) {
  EXPECT_EQ(staleFilesWarning({}), std::nullopt);
  EXPECT_EQ(staleFilesWarning({"PI4.ico"}),
            "tesselor: warning: PI4.ico is left from an earlier run: this run did not write it");
  EXPECT_EQ(staleFilesWarning({"PI4.ico", "pi5.ico"}),
            "tesselor: warning: PI4.ico, pi5.ico are left from an earlier run: this run did not write them");
}

TEST(PassedOverWarning, NamesTheLettersAndListsThoseThereAre) {
  EXPECT_EQ(passedOverWarning({}), std::nullopt);
  EXPECT_EQ(passedOverWarning({"3", ""}),
            "tesselor: warning: passed over in the options: 3 (no option letter); the "
            "option letters are 0, 1, 2, B, S, N, G and -");
  EXPECT_EQ(passedOverWarning({"3X", "1\x1b"}),
            "tesselor: warning: passed over in the options: 3, X (no option letter); 1, \\x1B (after -, nothing is "
            "read up to the next space); the option letters are 0, 1, 2, B, S, N, G and -");
}

// The image against the mode's screen: its right edge is left + width, its
// bottom top + height; an edge on the screen's own edge still fits.
TEST(BeyondScreenWarning, ComesOnlyForAnImagePastTheRightOrBottomEdge) {
  struct Case {
    int mode, left, top, width, height;
    bool beyond;
  };
  for (const Case& c : {Case{13, 0, 0, 320, 200, false}, Case{13, 1, 0, 320, 200, true}, Case{13, 0, 1, 320, 200, true},
                        Case{13, -10, -10, 330, 210, false}, Case{12, 0, 0, 640, 480, false},
                        Case{12, 0, 0, 640, 481, true}, Case{11, 600, 0, 41, 10, true}}) {
    AreaCase mode{"", c.mode, false, false, {}, {}, std::nullopt};
    const std::optional<std::string> line =
        beyondScreenWarning(optionsOf(mode), "PIC.GIF", c.left, c.top, c.width, c.height);
    EXPECT_EQ(line.has_value(), c.beyond) << c.mode << " " << c.left << " " << c.top;
  }
  AreaCase mode13{"", 13, false, false, {}, {}, std::nullopt};
  EXPECT_EQ(beyondScreenWarning(optionsOf(mode13), "PIC.GIF", 0, 0, 640, 480),
            "tesselor: warning: the image of PIC.GIF, 640 x 480 at 0, 0, reaches beyond the 320 x 200 screen of mode "
            "0; only the part on the screen is converted");
}

// The data ended in image row `row` (from 0): a warning while that row is
// above the image's last and above the first row the scan does not read.
TEST(ShortDataWarning, ComesWhereTheScanReadsRowsTheDataNeverReached) {
  struct Case {
    std::int64_t row, height, top, scanEnd;
    bool warned;
  };
  for (const Case& c : {Case{6, 480, 0, 330, true}, Case{329, 480, 0, 330, true}, Case{330, 480, 0, 330, false},
                        Case{480, 480, 0, 330, false}, Case{100, 480, 230, 330, false}, Case{99, 480, 230, 330, true},
                        Case{5, 480, 0, 0, false}}) {
    EXPECT_EQ(shortDataWarning("PIC.GIF", c.row, c.height, c.top, c.scanEnd).has_value(), c.warned)
        << c.row << " " << c.top << " " << c.scanEnd;
  }
  EXPECT_EQ(shortDataWarning("PIC.GIF", 6, 480, 0, 330),
            "tesselor: warning: the image data of PIC.GIF ends in image row 7 of 480, above the last row the icons "
            "read; the rows below it are not from the picture");
}

// A whole run in process: which warnings come, and that the transcript is
// the same with them.
struct RunCase {
  const char* name;
  std::string commandLine;
  std::string keys;
  bool keysTypedAhead;
  std::vector<std::string> staleBefore;
  std::string coordinates;
  std::vector<std::string> warnings;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// The key is found by the poll after the first code: decoding stops in the
// image's first row.
const std::string kKeyEnded =
    "tesselor: warning: a key typed ahead ended decoding at image row 1 of 200, before the picture's end code; "
    "the icons hold only what was drawn by then";

// clang-format off
const RunCase kRuns[] = {
    {"ACleanRunWarnsOfNothing", "PIC 0G", "", true, {}, "", {}},
    {"AKeyPressedOnATerminalIsNoWarning", "PIC 0N", "y", false, {}, "", {}},
    {"AKeyTypedAhead", "PIC 0N", "y", true, {}, "", {kKeyEnded}},
    // 70 icons: PIC.ico and PI1.ico written; PI2.ico left from a run before.
    {"AFileOfAnEarlierRun", "PIC 0G", "", true, {"PI2.ico", "PI1.ico"}, "", 
     {"tesselor: warning: PI2.ico is left from an earlier run: this run did not write it"}},
    // Snapped to 5, 5, 120, 120: 115 wide (3.83 icons), 4 rows and 4 bands;
    // 4 icons from 5 end at 125 both ways.
    {"AnAreaOffTheGrid", "PIC 0G-", "", true, {}, "5\r\n5\r\n100\r\n100\r\n",
     {"tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 5, 5, 120, 120 is not a "
      "whole number of 30-pixel icons wide; 5, 5, 125, 120 would agree"}},
    {"ALetterPassedOver", "PIC 3G", "", true, {}, "",
     {"tesselor: warning: passed over in the options: 3 (no option letter); the option letters are 0, 1, 2, B, S, "
      "N, G and -"}},
    // The first field empty: the default area.
    {"LettersAfterTheDash", "PIC G -1X", "", true, {}, "\r\n\r\n\r\n\r\n",
     {"tesselor: warning: passed over in the options: 1, X (after -, nothing is read up to the next space); the "
      "option letters are 0, 1, 2, B, S, N, G and -"}},
};
// clang-format on

class RunWarningLines : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunWarningLines, ComeWithTheRunsOwnTranscript) {
  const RunCase& c = GetParam();
  const testing::Bytes gif = testing::encodeWithGiflib(testing::flatPicture(320, 200, 2, 1));
  std::string transcript;
  for (const bool withWarnings : {false, true}) {
    testing::ConverterHarness harness(c.keys);
    harness.files.addFile("PIC.GIF", gif);
    for (const std::string& name : c.staleBefore) harness.files.addFile(name, std::string_view("old"));
    if (!c.coordinates.empty()) harness.files.addFile("cordinat.TSF", c.coordinates);
    RunWarnings warnings;
    warnings.keysTypedAhead = c.keysTypedAhead;
    EXPECT_EQ(runConverter(c.commandLine, harness.screen, harness.files, {}, withWarnings ? &warnings : nullptr), 0);
    if (!withWarnings) {
      transcript = harness.presenter.transcript;
      continue;
    }
    EXPECT_EQ(warnings.lines, c.warnings);
    EXPECT_EQ(harness.presenter.transcript, transcript) << "the transcript stays as it is";
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, RunWarningLines, ::testing::ValuesIn(kRuns), testing::PrintedName());

}  // namespace
}  // namespace tesselor
