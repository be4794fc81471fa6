// Every way a tessprep run ends, and the status a script sees for it: 0 the
// job done, 1 ended without it, 2 a command line that cannot be used (with
// the pointer to --help); a signal gives 128 + its number
// (output_safety_test.cpp).

#include <gtest/gtest.h>

#include <functional>

#include "picture_files.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

// Runs the tessprep binary once for each row of a table and checks its exit status together with
// the presence of the help hint. A row's setUp prepares the scratch directory after photo.png has
// been written there, then its arguments go to a real process started in that directory. As the
// hint is demanded with status 2 and forbidden with the others, a row states its status and
// nothing about the hint.
struct EndCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> setUp;  // after photo.png is written
  std::vector<std::string> arguments;
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase; without it a failing row would be shown as raw bytes.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, GivesItsStatus) {
  const EndCase& c = GetParam();
  ScratchDirectory directory;
  writePng(directory.path() / "photo.png", makeGrid(64, 48, [](int x, int y) { return (x + y) % 16; }), PngKind::Rgb8);
  c.setUp(directory);
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  EXPECT_EQ(result.status, c.status) << result.errors;
  // The newline at the start of the pattern makes the hint count only below another line, so a
  // hint without a message above it is not found.
  const bool hinted = result.errors.find("\nTry 'tessprep --help' for more information.\n") != std::string::npos;
  EXPECT_EQ(hinted, c.status == 2) << result.errors;
}

const auto nothing = [](const ScratchDirectory&) {};

// The rows of status 1 have arguments that parse but a job that fails: --max-pixels 100 is a valid
// limit, yet photo.png has 64 x 48 = 3072 pixels. The rows of status 2 fail on the arguments
// themselves, such as a height of 0.
const EndCase kEnds[] = {
    {"PictureWritten", nothing, {"photo.png", "PIC.GIF"}, 0},
    {"DefaultName", nothing, {"photo.png"}, 0},
    {"BatchWritten", [](const auto& d) { d.write("copy.png", d.read("photo.png")); }, {"photo.png", "copy.png"}, 0},
    {"Help", nothing, {"--help"}, 0},
    {"ShortHelp", nothing, {"-h"}, 0},
    {"Version", nothing, {"--version"}, 0},
    {"WarnedButWritten", nothing, {"photo.png", "PIC2.GIF"}, 0},
    {"MissingPicture", nothing, {"nothere.png", "PIC.GIF"}, 1},
    {"NotAPicture", [](const auto& d) { d.write("notes.png", std::string("text")); }, {"notes.png", "PIC.GIF"}, 1},
    {"OverThePixelLimit", nothing, {"photo.png", "PIC.GIF", "--max-pixels", "100"}, 1},
    {"OutputExists", [](const auto& d) { d.write("PIC.GIF", std::string("x")); }, {"photo.png", "PIC.GIF"}, 1},
    {"OutputIsTheInput",
     [](const auto& d) { std::filesystem::create_hard_link(d.path() / "photo.png", d.path() / "LINK.GIF"); },
     {"photo.png", "LINK.GIF", "--force"},
     1},
    {"OutputInAMissingDirectory", nothing, {"photo.png", "nowhere/PIC.GIF"}, 1},
    {"OnePictureOfABatchFails",
     [](const auto& d) { d.write("notes.png", std::string("text")); },
     {"photo.png", "notes.png"},
     1},
    {"NoPicture", nothing, {}, 2},
    {"UnknownOption", nothing, {"photo.png", "--colors", "16"}, 2},
    {"SizeOfZeroHeight", nothing, {"photo.png", "--size", "100x0"}, 2},
    {"SizeNotWxH", nothing, {"photo.png", "--size", "big"}, 2},
    {"ModeOutOfRange", nothing, {"photo.png", "--mode", "7"}, 2},
    {"BackgroundOutOfRange", nothing, {"photo.png", "--background", "0,0,300"}, 2},
    {"PaletteUnknown", nothing, {"photo.png", "--palette", "web"}, 2},
    {"PixelLimitNegative", nothing, {"photo.png", "--max-pixels", "-5"}, 2},
    {"OptionWithoutItsValue", nothing, {"photo.png", "--output-dir"}, 2},
    {"OnePictureTwice", nothing, {"photo.png", "photo.png"}, 2},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ends, RunEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tesselor::testing
