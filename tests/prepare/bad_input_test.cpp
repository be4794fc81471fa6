// What goes wrong: a picture that cannot be read or a GIF that cannot be
// written gives one line naming the file, status 1 and no file left behind;
// a wrong command line gives status 2.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include "picture_files.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

// One failing run: setUp fills an empty directory, then the program runs in it with these
// arguments.
struct BadInputCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> setUp;
  std::vector<std::string> arguments;
  std::string message;  // the whole line on standard error
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

// Makes a small picture that reads without trouble, so that a failure in a test using it comes
// from something else.
void writeGoodPng(const ScratchDirectory& directory, const std::string& name) {
  writePng(directory.path() / name, makeGrid(64, 48, [](int x, int y) { return (x + y) % 16; }), PngKind::Rgb8);
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, NamesTheFileEndsWithStatusOneAndLeavesNoFile) {
  const BadInputCase& c = GetParam();
  ScratchDirectory directory;
  c.setUp(directory);
  // Listed after setUp, so the comparison at the end sees only what the program itself added or
  // removed.
  const std::vector<std::string> before = directory.list();
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  // Finding the text at position 0 makes this a prefix match. Messages that end in a newline are
  // thus compared whole, while those ending in a colon and a space leave the decoder's own reason
  // open. With no newline in the output, find gives npos, adding 1 wraps to 0, and the empty line
  // fails the check.
  EXPECT_EQ(result.errors.substr(0, result.errors.find('\n') + 1).find("tessprep: " + c.message), 0u) << result.errors;
  EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
  EXPECT_EQ(directory.list(), before);
}

// The cases fail at different stages: opening the input, decoding it, or, in the last one, writing
// the output of a good picture.
const BadInputCase kBadInputs[] = {
    {"MissingFile",
     [](const auto&) {},
     {"nothere.png", "PIC.GIF"},
     "nothere.png: cannot read: No such file or directory\n"},
    {"Directory",
     [](const auto& d) { std::filesystem::create_directory(d.path() / "folder.png"); },
     {"folder.png", "PIC.GIF"},
     "folder.png: is a directory, not a picture\n"},
    {"EmptyFile",
     [](const auto& d) { d.write("empty.png", std::string()); },
     {"empty.png", "PIC.GIF"},
     "empty.png: is empty\n"},
    {"TruncatedPng",
     [](const auto& d) {
       writeGoodPng(d, "whole.png");
       std::vector<unsigned char> bytes = d.read("whole.png");
       // Removed so that the cut copy is the only picture in the directory.
       std::filesystem::remove(d.path() / "whole.png");
       // Keeps the first two thirds, rounded down: 1000 bytes would become 666. The start of the
       // file stays valid and the data ends early.
       bytes.resize(bytes.size() * 2 / 3);
       d.write("cut.png", bytes);
     },
     {"cut.png", "PIC.GIF"},
     "cut.png: cannot read the picture: "},
    {"TextFile",
     [](const auto& d) { d.write("notes.png", std::string("These are not pixels.\n")); },
     {"notes.png", "PIC.GIF"},
     "notes.png: cannot read the picture: "},
    {"OutputInAMissingDirectory",
     [](const auto& d) { writeGoodPng(d, "photo.png"); },
     {"photo.png", "nowhere/PIC.GIF"},
     "nowhere/PIC.GIF: cannot write: No such file or directory\n"},
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& testCase) { return testCase.param.name; });

// Past the pixel limit (raised here so that the picture is read): the
// decoder runs out of data without the whole picture ever being allocated.
TEST(BadInput, DeclaredHugePictureIsRefusedWithoutAllocatingIt) {
  ScratchDirectory directory;
  // 100000 x 100000 RGB would take 30 GB at full size.
  writeDeclaredHugePng(directory.path() / "huge.png", 100000, 100000);
  // The limit of 10000000000 is exactly 100000 * 100000, so the picture is just allowed and the
  // decoder gets to see it.
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"huge.png", "PIC.GIF", "--max-pixels", "10000000000"}, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors.find("tessprep: huge.png: cannot read the picture: "), 0u) << result.errors;
  EXPECT_EQ(directory.list(), std::vector<std::string>{"huge.png"});
  // Covers every child waited for so far and gives the peak of the largest, so earlier runs in the
  // same process count too.
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  // On Linux the value is in kilobytes, so the bound is 600 MB, far below the 30 GB of the full
  // picture.
  EXPECT_LT(usage.ru_maxrss, 600L * 1024) << "kilobytes at the peak";
}

TEST(BadInput, ReadOnlyDirectoryLeavesNoFile) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  std::filesystem::create_directory(directory.path() / "locked");
  // Another user must be able to enter the directory and read the picture; otherwise the run as
  // "nobody" would fail on the input and never reach the locked output directory.
  std::filesystem::permissions(directory.path(), std::filesystem::perms(0755));
  std::filesystem::permissions(directory.path() / "photo.png", std::filesystem::perms(0644));
  // Set last, and without write permission for anyone, so creating the output is the step that
  // fails.
  std::filesystem::permissions(directory.path() / "locked", std::filesystem::perms(0555));
  // Root writes where it likes: the run is made as "nobody" then.
  const int user = ::geteuid() == 0 ? kNobody : -1;
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"photo.png", "locked/PIC.GIF"}, directory.path(), "", {}, 60, user);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, "tessprep: locked/PIC.GIF: cannot write: Permission denied\n");
  // Besides the finished GIF, this would also catch a partly written or temporary file.
  EXPECT_TRUE(std::filesystem::is_empty(directory.path() / "locked"));
}

TEST(BadInput, ExistingOutputIsReplacedWholeWithForce) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  // The filler is a byte that is neither the start of a GIF nor its trailer, so any rest of it at
  // either end shows up below.
  directory.write("PIC.GIF", std::string(100000, 'x'));
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"photo.png", "PIC.GIF", "--quiet", "--force"}, directory.path());
  // Stops here on failure, because the checks below take it for granted that PIC.GIF is a readable
  // GIF of at least six bytes.
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  const std::vector<unsigned char> gif = directory.read("PIC.GIF");
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  EXPECT_EQ(gif.back(), ';') << "the trailer ends the file: nothing of the old one is left";
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PIC.GIF", "photo.png"}));
}

// The reason is the exact text between the program's name and the line that points to the help,
// with no part left open as in the cases above.
struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string reason;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class WrongCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WrongCommandLine, EndsWithStatusTwoAndPointsToHelp) {
  const CommandLineCase& c = GetParam();
  ScratchDirectory directory;
  // The picture is good and present, so the command line alone can be at fault.
  writeGoodPng(directory, "photo.png");
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, "tessprep: " + c.reason + "\nTry 'tessprep --help' for more information.\n");
  // A wrong command line must be refused before any output is created.
  EXPECT_EQ(directory.list(), std::vector<std::string>{"photo.png"});
}

// A size can fail in two ways: "640" and "-640x480" do not have the form WxH, while "0x480" and
// "70000x480" do but lie outside 1 to 65535, and each way has its own message. The pair
// "photo.png" and "./photo.png" shows that names are compared by the file they reach and not by
// their spelling.
const CommandLineCase kWrongCommandLines[] = {
    {"NoPicture", {}, "no picture named"},
    {"UnknownOption", {"photo.png", "--colours", "16"}, "unknown option '--colours'"},
    {"ModeOutOfRange", {"photo.png", "--mode", "3"}, "--mode is 0, 1 or 2, not '3'"},
    {"ModeWithoutValue", {"photo.png", "--mode"}, "--mode wants a value"},
    {"SizeWithoutHeight", {"photo.png", "--size", "640"}, "--size wants WxH, such as 640x480, not '640'"},
    {"NegativeSize", {"photo.png", "--size=-640x480"}, "--size wants WxH, such as 640x480, not '-640x480'"},
    {"BackgroundOfTwoComponents",
     {"photo.png", "--background", "1,2"},
     "--background wants R,G,B with each 0 to 255, not '1,2'"},
    {"BackgroundComponentTooLarge",
     {"photo.png", "--background", "0,256,0"},
     "--background wants R,G,B with each 0 to 255, not '0,256,0'"},
    {"UnknownPalette", {"photo.png", "--palette", "web"}, "--palette is reference or picture, not 'web'"},
    {"FlagWithValue", {"photo.png", "--crop=yes"}, "--crop takes no value"},
    {"SizeOutOfRange",
     {"photo.png", "--size", "70000x480"},
     "--size 70000x480 is out of range: width and height run from 1 to 65535"},
    {"SizeOfZeroWidth",
     {"photo.png", "--size", "0x480"},
     "--size 0x480 is out of range: width and height run from 1 to 65535"},
    {"SizeOfZeroHeight",
     {"photo.png", "--size", "100x0"},
     "--size 100x0 is out of range: width and height run from 1 to 65535"},
    {"PixelLimitOfZero",
     {"photo.png", "--max-pixels", "0"},
     "--max-pixels wants a whole number of at least 1, not '0'"},
    {"PixelLimitNotANumber",
     {"photo.png", "--max-pixels=lots"},
     "--max-pixels wants a whole number of at least 1, not 'lots'"},
    {"EmptyOutputDirectory", {"photo.png", "--output-dir="}, "--output-dir wants a directory, not ''"},
    {"ForceWithValue", {"photo.png", "--force=yes"}, "--force takes no value"},
    {"OnePictureTwice",
     {"photo.png", "photo.png"},
     "photo.png and photo.png are the same file: one picture is named twice (an output is named with .GIF)"},
    {"OnePictureTwiceSpelledOtherwise",
     {"photo.png", "./photo.png"},
     "./photo.png and photo.png are the same file: one picture is named twice (an output is named with .GIF)"},
    {"EmptyName", {"photo.png", ""}, "an empty name"},
};

// Names each test after its case, so a failure shows which argument list was refused wrongly.
INSTANTIATE_TEST_SUITE_P(Arguments, WrongCommandLine, ::testing::ValuesIn(kWrongCommandLines),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tesselor::testing
