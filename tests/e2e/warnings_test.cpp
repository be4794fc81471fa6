// Warnings through the real binary: one line each on standard error, none for
// a clean run, the transcript and every file as they would be without them.
// File sizes and record counts are worked out by hand from the scan rules.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/gif_fixtures.h"
#include "support/param_names.h"
#include "support/process_runner.h"
#include "support/terminal_runner.h"

namespace tesselor {
namespace {

const std::string kClosing =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n"
    "Tessellor V1.01  Icon utility for Orlavenix\n\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n\n\n";

struct WarningCase {
  const char* name;
  std::string options;
  std::string input;
  std::function<void(const testing::ScratchDirectory&)> setup;
  std::string errors;                                      // standard error, exactly
  std::vector<std::pair<std::string, std::size_t>> sizes;  // files and their sizes
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

void nothing(const testing::ScratchDirectory&) {}

// A 640 x 480 picture of 16 colours whose image data is one clear code (16,
// in 5 bits) and then the file's end. Past it every byte reads as 0: one
// pixel for the first code, one for each of the 4079 codes that take the
// free slots 18 to 4096, one for the code that finds none left: 4081
// pixels, so decoding ends in image row 7 (4081 / 640 = 6.4, counted from 1).
std::string cutPicture() {
  std::string gif = "GIF87a";
  gif += std::string("\x80\x02\xE0\x01\x83\x00\x00", 7);  // 640 x 480, a table of 16
  for (int entry = 0; entry < 16; ++entry) gif += std::string(3, static_cast<char>(entry * 16));
  gif += std::string(",\0\0\0\0\x80\x02\xE0\x01\0", 10);  // at 0, 0, 640 x 480, no flags
  gif += std::string("\x04\x01\x10", 3);                  // code size 4; a sub-block of one byte: the clear code
  return gif;
}

const std::string kCutWarning =
    "tesselor: warning: the image data of PIC.GIF ends in image row 7 of 480, above the last row the icons read; "
    "the rows below it are not from the picture\n";

// clang-format off
const WarningCase kCases[] = {
    // 630 x 330: 21 x 11 = 231 icons, PIC.ico, PI1.ico, PI2.ico full, PI3.ico 51.
    {"ACleanRunSaysNothing", "1G", "", nothing, "",
     {{"PIC.ico", 54900}, {"PI3.ico", 900 + 51 * 900}, {"PIC.TIX", 231 * 36}}},
    // Snapped to 5, 0, 120, 330: 115 wide. The index: 4 icons a row, 11 rows,
    // 44 records. The files: 11 bands of 115 x 30 bytes, 37950 bytes.
    {"AnAreaOffTheGrid", "1G-", "",
     [](const testing::ScratchDirectory& scratch) { scratch.write("cordinat.tsf", "5\r\n0\r\n100\r\n330\r\n"); },
     "tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 5, 0, 120, 330 is not a whole "
     "number of 30-pixel icons wide; 5, 0, 125, 330 would agree\n",
     {{"PIC.ico", 900 + 37950}, {"PIC.TIX", 44 * 36}}},
    // Option S on 630 x 330: the index 11 icons a row (iconX up to 315),
    // 6 rows: 66 records; the files 6 bands of 315 columns x 30 rows:
    // 56700 bytes, 63 icons.
    {"TheDefaultAreaWithOptionSInTheWideModes", "1GS", "", nothing,
     "tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 0, 0, 630, 330 is not a whole "
     "number of 60-pixel icons wide; 0, 0, 600, 330 would agree\n",
     {{"PIC.ico", 54900}, {"PI1.ico", 900 + 3 * 900}, {"PIC.TIX", 66 * 36}}},
    // Options S and B on 300 x 200: the index 5 icons a row, 4 rows, 20
    // records. The files: 3 bands of 150 columns x 30 bytes, then a fourth
    // reading rows 20 down to -39, 11 even rows and 39 above the screen, 50
    // bytes a column: 21000 bytes.
    {"TheDefaultAreaWithOptionsSAndBInMode13", "0GSB", "", nothing,
     "tesselor: warning: the icon image files do not agree with PIC.TIX: the scan area 0, 0, 300, 200 reaches above "
     "the screen in its last band (options S and B); 0, 0, 300, 180 would agree\n"
     "tesselor: warning: the image of PIC.GIF, 640 x 480 at 0, 0, reaches beyond the 320 x 200 screen of mode 0; "
     "only the part on the screen is converted\n",
     {{"PIC.ico", 900 + 21000}, {"PIC.TIX", 20 * 36}}},
    {"AKeyTypedAhead", "1N", "y", nothing,
     // Found by the poll after the first code: decoding stops in the first row.
     "tesselor: warning: a key typed ahead ended decoding at image row 1 of 480, before the picture's end code; "
     "the icons hold only what was drawn by then\n",
     {{"PIC.ico", 54900}, {"PIC.TIX", 231 * 36}}},
    {"FilesOfAnEarlierRun", "1G", "",
     [](const testing::ScratchDirectory& scratch) {
       scratch.write("PI7.ico", "old");
       scratch.write("pi9.ICO", "old");
       scratch.write("PI2.ico", "overwritten");
     },
     "tesselor: warning: PI7.ico, pi9.ICO are left from an earlier run: this run did not write them\n",
     {{"PI2.ico", 54900}, {"PI7.ico", 3}, {"pi9.ICO", 3}}},
    // The rows from 7 down are zeros; the scan reads down to row 329.
    {"APictureCutShort", "1N", "", [](const testing::ScratchDirectory& scratch) {
       scratch.write("PIC.GIF", cutPicture()); },
     kCutWarning, {{"PIC.ico", 54900}, {"PI3.ico", 900 + 51 * 900}, {"PIC.TIX", 231 * 36}}},
    // The 3 is no option letter: mode 0 then shows the top left 320 x 200.
    // 300 x 200: 10 x 7 = 70 icons.
    {"AModeLetterPassedOver", "3N", "", nothing,
     "tesselor: warning: passed over in the options: 3 (no option letter); the option letters are 0, 1, 2, B, S, "
     "N, G and -\n"
     "tesselor: warning: the image of PIC.GIF, 640 x 480 at 0, 0, reaches beyond the 320 x 200 screen of mode 0; "
     "only the part on the screen is converted\n",
     {{"PIC.ico", 54900}, {"PI1.ico", 900 + 10 * 900}, {"PIC.TIX", 70 * 36}}},
};
// clang-format on

class RunWarningsEndToEnd : public ::testing::TestWithParam<WarningCase> {};

TEST_P(RunWarningsEndToEnd, GoToStandardErrorOnlyAndChangeNoFile) {
  const WarningCase& c = GetParam();
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", testing::encodeWithGiflib(testing::photoLikePicture(640, 480, 4)));
  c.setup(scratch);
  const testing::ProcessResult result =
      testing::runProgram(TESSELOR_BINARY, {"PIC", c.options}, scratch.path(), c.input);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_TRUE(result.output.ends_with(kClosing)) << result.output;
  EXPECT_EQ(result.output.find("warning"), std::string::npos);
  for (const auto& [name, size] : c.sizes) EXPECT_EQ(scratch.read(name).size(), size) << name;
}

INSTANTIATE_TEST_SUITE_P(Runs, RunWarningsEndToEnd, ::testing::ValuesIn(kCases), testing::PrintedName());

// Whatever shows the screen: on a terminal, where the whole picture is
// decoded and drawn, the same line comes, once the terminal is restored.
TEST(RunWarningsOnATerminal, ComeAfterTheTerminalIsRestoredAsThroughAPipe) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", cutPicture());
  const testing::ProcessResult result = testing::runOnTerminal(TESSELOR_BINARY, {"PIC", "1N"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  const std::size_t restored = result.output.rfind("\x1b[?1049l");
  ASSERT_NE(restored, std::string::npos);
  // With the terminal's line end.
  const std::string line = kCutWarning.substr(0, kCutWarning.size() - 1) + "\r\n";
  const std::size_t at = result.output.find(line);
  ASSERT_NE(at, std::string::npos) << result.output.substr(restored);
  EXPECT_GT(at, restored);
}

}  // namespace
}  // namespace tesselor
