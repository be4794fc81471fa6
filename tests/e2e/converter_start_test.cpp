// The converter's start-up and ends, through the real binary.

#include <gtest/gtest.h>

#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::ProcessResult;
using testing::runProgram;
using testing::ScratchDirectory;

// The tests compare it with a run's whole output or append the text expected next, so its closing
// newline counts: a missing one would join the last rule to that text.
const std::string kBanner =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n"
    "\n"
    "Tessellor V1.01  Icon utility for Orlavenix\n"
    "\n"
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\n";

// Matched byte for byte, spelling and spacing included, so a new wording in the program has to be
// made here as well. The leading newline gives the blank line after kBanner.
const std::string kUsage =
    "\n"
    "Usage: TESSELOR filname [options]\n"
    "\n"
    "     filename - Name of a GIF file with no extention.\n"
    "     options  - List of options with NO SPACES\n"
    "                Where option is one of the\n"
    "                following:\n"
    "                  0 - Use 320 X 200 with 256 clrs.\n"
    "                  1 - Use 640 X 480 with 16 clrs.\n"
    "                  2 - Use 640 X 480 with 2 clrs.\n"
    "                  B - Backwards. Scan upside down.\n"
    "                  S - Scale. Scan every second line only.\n"
    "                  N - No pallette conversion.\n"
    "                  G - Convert pallette to grey scale.\n"
    "                  - - Use CORDINAT.TSF to determine area to convert.\n"
    "\n"
    "\n";

TEST(ConverterStart, AnEmptyCommandLineGivesTheBannerAndTheUsageText) {
  ScratchDirectory scratch;
  // The first list is written with its type because the loop takes its element type from it; the
  // bare braces after it give none.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"   "}, {"--help"}, {"-h"}, {"", ""}}) {
    ProcessResult result = runProgram(TESSELOR_BINARY, arguments, scratch.path());
    // Asked for, the usage text is the job done; for want of a command line,
    // the command line cannot be used.
    const bool asked = arguments.size() == 1 && arguments[0].starts_with('-');
    // {"-h"} gives 0, while {"   "} is also a single argument but starts with a blank and gives 2.
    // With no arguments the size test fails first, so arguments[0] is not read.
    EXPECT_EQ(result.status, asked ? 0 : 2);
    EXPECT_EQ(result.output, kBanner + kUsage);
    EXPECT_EQ(result.errors, "");
  }
  // All five runs share the directory, so this one check after the loop covers them together.
  EXPECT_TRUE(scratch.list().empty());
}

// The same title stands inside kBanner, but here it comes alone, without the rules around it.
TEST(ConverterStart, VersionPrintsTheTitleLine) {
  ScratchDirectory scratch;
  ProcessResult result = runProgram(TESSELOR_BINARY, {"--version"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "Tessellor V1.01  Icon utility for Orlavenix\n");
}

TEST(ConverterStart, AnErrorBeforeAnyHandlerIsReportedOnStandardErrorWithStatus1) {
  ScratchDirectory scratch;
  // The directory holds neither a picture nor cordinat.TSF, so the expected error also shows that
  // the missing co-ordinate file is the one reported.
  ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "-"}, scratch.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, kBanner);
  // The report, then the line that names the file.
  EXPECT_EQ(result.errors, "File not found\ntesselor: cordinat.TSF: no such file (tscor writes it)\n");
}

TEST(ConverterStart, TheDisplayModeHandlerAnswersAnAdapterWithoutGraphics) {
  ScratchDirectory scratch;
  // The smallest picture: 1 x 1, two colours, one pixel of colour 0.
  scratch.write("PIC.GIF", std::vector<unsigned char>{'G',  'I', 'F',  '8',  '7', 'a', 1, 0, 1, 0,
                                                      0x80, 0,   0,                     // header, screen descriptor
                                                      0,    0,   0,    255,  255, 255,  // colour table
                                                      ',',  0,   0,    0,    0,   1,   0, 1, 0, 0,  // image descriptor
                                                      2,    2,   0x44, 0x01, 0,   ';'});  // data: clear, 0, end
  ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "1G"}, scratch.path(), "", {"TESSELOR_ADAPTER=none"});
  EXPECT_EQ(result.status, 1);
  // The two dots match the picture's two colours, and the message follows them on the same line.
  // Unlike the missing file's report, it is expected on standard output.
  EXPECT_EQ(result.output, kBanner + "Converting palette...\n..Sorry, this program requires a VGA graphics adapter.\n");
  // The failed run must leave no icon file or index behind, only its input.
  EXPECT_EQ(scratch.list(), std::vector<std::string>{"PIC.GIF"});
}

}  // namespace
}  // namespace tesselor
