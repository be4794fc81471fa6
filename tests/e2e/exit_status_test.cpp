// Every way a run of each program can end, through the real binaries, and the
// exit status it gives a script: 0 the job done, 1 ended without it, 2 a
// command line that cannot be used, 128 + n after signal n. (A full disk is
// in disk_full_test: it needs a small file system of its own.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_fixtures.h"
#include "support/process_runner.h"

extern char** environ;

namespace tesselor {
namespace {

using testing::Bytes;
namespace fs = std::filesystem;

// A 320 x 200 picture of four colours, one colour all over.
Bytes goodPicture() { return testing::encodeWithGiflib(testing::flatPicture(320, 200, 2, 1)); }

// The same picture with one byte changed (offsets as the GIF87a layout has
// them: 3-5 the version, 12 the pixel aspect ratio, 13 + 3 x 4 = 25 the image
// separator of a four-entry table, 34 the image's packed byte).
Bytes patched(std::size_t offset, std::uint8_t value) {
  Bytes gif = goodPicture();
  gif.at(offset) = value;
  return gif;
}

Bytes gif89a() {
  Bytes gif = goodPicture();
  gif.at(4) = '9';
  return gif;
}

struct EndCase {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  std::function<void(const testing::ScratchDirectory&)> setup;
  std::string input;
  std::vector<std::string> environment;
  int status;
  std::string shows;  // on standard output (or standard error), telling how the run ended
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

std::function<void(const testing::ScratchDirectory&)> withPicture(Bytes gif, std::string coordinates = "") {
  return [gif = std::move(gif), coordinates](const testing::ScratchDirectory& scratch) {
    scratch.write("PIC.GIF", gif);
    if (!coordinates.empty()) scratch.write("cordinat.tsf", coordinates);
  };
}

void nothing(const testing::ScratchDirectory&) {}

const std::string kOops = "OOPS! Looks like something went wrong. Please try again.\nError code: 75 \n";

// clang-format off
const EndCase kEnds[] = {
    // The converter.
    {"ConverterWritesItsFiles", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(goodPicture()), "", {}, 0,
     "Tessellor V1.01  Icon utility for Orlavenix\n\n"},
    {"ConverterEndedByAKeyTypedAhead", TESSELOR_BINARY, {"PIC", "0N"}, withPicture(goodPicture()), "y", {}, 0,
     "Tessellor V1.01"},
    {"ConverterGif89aAnsweredYes", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(gif89a()), "Y\n", {}, 0,
     "Proceed anyway(Y/N)?Y\n"},
    {"ConverterHelp", TESSELOR_BINARY, {"--help"}, nothing, "", {}, 0, "Usage: TESSELOR filname [options]"},
    {"ConverterShortHelp", TESSELOR_BINARY, {"-h"}, nothing, "", {}, 0, "Usage: TESSELOR filname [options]"},
    {"ConverterVersion", TESSELOR_BINARY, {"--version"}, nothing, "", {}, 0, "Tessellor V1.01"},
    {"ConverterEmptyCommandLine", TESSELOR_BINARY, {}, nothing, "", {}, 2, "Usage: TESSELOR filname [options]"},
    {"ConverterCommandLineOfSpaces", TESSELOR_BINARY, {"   "}, nothing, "", {}, 2, "Usage: TESSELOR"},
    {"ConverterOptionErrorFromTheCoordinateFile", TESSELOR_BINARY, {"PIC", "-"},
     withPicture(goodPicture(), "0\r\n0\r\n321\r\n100\r\n"), "", {}, 2,
     "There was an error in your command line option list.\n"},
    {"ConverterFileNotFound", TESSELOR_BINARY, {"NONE", "0G"}, nothing, "", {}, 1, "File not found!\n"},
    {"ConverterBadFile", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(patched(12, 1)), "", {}, 1, "ERROR! Bad file.\n"},
    {"ConverterLocalColourMap", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(patched(34, 0x80)), "", {}, 1,
     "Error: Local colormap encountered!\n"},
    {"ConverterInterlaced", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(patched(34, 0x40)), "", {}, 1,
     "Error: Graphic is interlaced!\n"},
    {"ConverterNoImage", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(patched(25, ';')), "", {}, 1,
     "ERROR! Bad file.\n"},
    {"ConverterGif89aAnsweredNo", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(gif89a()), "N\n", {}, 1,
     "Proceed anyway(Y/N)?N\n"},
    {"ConverterNoVgaAdapter", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(goodPicture()), "",
     {"TESSELOR_ADAPTER=none"}, 1, "Sorry, this program requires a VGA graphics adapter.\n"},
    {"ConverterOopsWithItsCode", TESSELOR_BINARY, {"PIC", "0G"},
     [](const testing::ScratchDirectory& scratch) {
       scratch.write("PIC.GIF", goodPicture());
       fs::create_directory(scratch.path() / "PIC.ico");  // the first icon image file cannot be created
     },
     "", {}, 1, kOops},
    {"ConverterErrorWithNoHandler", TESSELOR_BINARY, {"PIC", "-"}, withPicture(goodPicture()), "", {}, 1,
     "File not found\n"},
    {"ConverterInputPastTheEndWithNoHandler", TESSELOR_BINARY, {"PIC", "0G"}, withPicture(gif89a()), "", {}, 1,
     "Input past end of file\n"},
    // The co-ordinate utility.
    {"CoordinatesWritten", TSCOR_BINARY, {}, nothing, "10\n20\n300\n190\n", {}, 0, "Processing...\n"},
    {"CoordinateFileRemoved", TSCOR_BINARY, {}, withPicture({}, "1\r\n2\r\n3\r\n4\r\n"), "\n", {}, 0,
     "or leave blank to restore default scan positions\n? \n"},
    {"NoCoordinateFileToRemove", TSCOR_BINARY, {}, nothing, "\n", {}, 0,
     "or leave blank to restore default scan positions\n? \n"},
    {"CoordinateAnswersRunOut", TSCOR_BINARY, {}, nothing, "10\n20\n", {}, 1, "? 20\n"},
    {"CoordinateFileCannotBeWritten", TSCOR_BINARY, {},
     [](const testing::ScratchDirectory& scratch) { fs::create_directory(scratch.path() / "cordinat.tsf"); },
     "10\n20\n300\n190\n", {}, 1, "Processing...\n"},
    {"CoordinateFileCannotBeRemoved", TSCOR_BINARY, {},
     [](const testing::ScratchDirectory& scratch) { fs::create_directory(scratch.path() / "cordinat.tsf"); }, "\n",
     {}, 1, "? \n"},
    {"CoordinateHelp", TSCOR_BINARY, {"--help"}, nothing, "", {}, 0, "usage: tscor\n"},
    {"CoordinateShortHelp", TSCOR_BINARY, {"-h"}, nothing, "", {}, 0, "usage: tscor\n"},
    {"CoordinateVersion", TSCOR_BINARY, {"--version"}, nothing, "", {}, 0, "Tessellor V1.01  Co-ordinate Utility\n"},
    // The viewer.
    {"ViewerHelp", TIXVIEW_BINARY, {"--help"}, nothing, "", {}, 0, "usage: tixview"},
    {"ViewerVersion", TIXVIEW_BINARY, {"--version"}, nothing, "", {}, 0, "tixview 1.01\n"},
    {"ViewerWithoutArguments", TIXVIEW_BINARY, {}, nothing, "", {}, 2, "usage: tixview"},
    {"ViewerWithTooManyArguments", TIXVIEW_BINARY, {"A.TIX", "a.png", "b.png"}, nothing, "", {}, 2, "usage: tixview"},
    {"ViewerWithoutTheIndex", TIXVIEW_BINARY, {"NONE.TIX", "a.png"}, nothing, "", {}, 1,
     "tixview: NONE.TIX: no such file\n"},
};
// clang-format on

class RunEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEnd, GivesTheStatusOfHowItEnded) {
  const EndCase& c = GetParam();
  testing::ScratchDirectory scratch;
  c.setup(scratch);
  const testing::ProcessResult result =
      testing::runProgram(c.program, c.arguments, scratch.path(), c.input, c.environment);
  EXPECT_EQ(result.status, c.status) << result.output << result.errors;
  EXPECT_NE((result.output + result.errors).find(c.shows), std::string::npos) << result.output << result.errors;
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, RunEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// TSCOR's --help, -h and --version are answered before any question: the
// answers typed ahead are not read, and the co-ordinate file stays.
TEST(CoordinateUtilityRequests, AreAnsweredBeforeAnyQuestionWritingNothing) {
  for (const char* request : {"--help", "-h", "--version"}) {
    testing::ScratchDirectory scratch;
    scratch.write("cordinat.tsf", "1\r\n2\r\n3\r\n4\r\n");
    const testing::ProcessResult result = testing::runProgram(TSCOR_BINARY, {request}, scratch.path(), "\n");
    EXPECT_EQ(result.status, 0) << request;
    EXPECT_EQ(result.errors, "") << request;
    EXPECT_EQ(result.output.find("Enter the"), std::string::npos) << request << ": " << result.output;
    EXPECT_EQ(scratch.list(), std::vector<std::string>{"cordinat.tsf"}) << request;
    const std::vector<unsigned char> kept = scratch.read("cordinat.tsf");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "1\r\n2\r\n3\r\n4\r\n") << request;
  }
  // Any other argument is passed over: the blank answer removes the file.
  testing::ScratchDirectory scratch;
  scratch.write("cordinat.tsf", "1\r\n2\r\n3\r\n4\r\n");
  EXPECT_EQ(testing::runProgram(TSCOR_BINARY, {"--helpless"}, scratch.path(), "\n").status, 0);
  EXPECT_TRUE(scratch.list().empty());
}

// A run that waits for a key (the colour matcher) or a line (TSCOR), its
// standard input a pipe that stays open, ended by a signal.
struct WaitingRun {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int signal;
};

void PrintTo(const WaitingRun& c, std::ostream* out) { *out << c.name; }

class SignalEnd : public ::testing::TestWithParam<WaitingRun> {};

TEST_P(SignalEnd, Gives128AndTheSignal) {
  const WaitingRun& c = GetParam();
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", goodPicture());
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keys[0], 0);
  posix_spawn_file_actions_addclose(&actions, keys[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string directory = scratch.path();
  std::vector<std::string> words{c.program};
  words.insert(words.end(), c.arguments.begin(), c.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The child runs in the scratch directory: the parent moves there for the
  // spawn and back.
  const fs::path here = fs::current_path();
  fs::current_path(scratch.path());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, c.program, &actions, nullptr, argv.data(), environ);
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  ::close(keys[0]);
  ASSERT_EQ(spawned, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(pid, c.signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(keys[1]);
  const int shellStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_EQ(shellStatus, 128 + c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    WhileWaiting, SignalEnd,
    ::testing::Values(WaitingRun{"ConverterInTheColourMatcher", TESSELOR_BINARY, {"PIC", "0"}, SIGTERM},
                      WaitingRun{"ConverterInterrupted", TESSELOR_BINARY, {"PIC", "0"}, SIGINT},
                      WaitingRun{"CoordinateUtilityAtItsQuestion", TSCOR_BINARY, {}, SIGTERM},
                      WaitingRun{"CoordinateUtilityHungUp", TSCOR_BINARY, {}, SIGHUP}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
