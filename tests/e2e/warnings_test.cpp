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
     "the screen in its last band (options S and B); 0, 0, 300, 180 would agree\n",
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

}  // namespace
}  // namespace tesselor
