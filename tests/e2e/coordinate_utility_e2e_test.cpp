// The co-ordinate utility and the converter's co-ordinate file, through the
// real binaries in a scratch directory with keys typed ahead on stdin.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::ProcessResult;
using testing::runProgram;
using testing::ScratchDirectory;

// Namespace-scope constants in one source file are initialised in the order they stand, so this
// one has to come before the banners built from it.
const std::string kBanner = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
const std::string kUtilityBanner = kBanner + "\n\nTessellor V1.01  Co-ordinate Utility\n\n" + kBanner + "\n\n";
// The question texts stop before the "? " prompt. The cases add it together with the answer,
// because the expected output also shows the typed line after the prompt.
const std::string kFirstQuestion =
    "Enter the upper left hand corner's X co-ordinate of box to scan\n"
    "or leave blank to restore default scan positions\n";
const std::string kQuestionY1 = "Enter the upper left hand corner's Y co-ordinate of box to scan\n";
const std::string kQuestionX2 = "Enter the lower right hand corner's X co-ordinate of box to scan\n";
const std::string kQuestionY2 = "Enter the lower right hand corner's Y co-ordinate of box to scan\n";
// Only one newline follows the closing rule here, against two in the utility's banner.
const std::string kConverterBanner = kBanner + "\n\nTessellor V1.01  Icon utility for Orlavenix\n\n" + kBanner + "\n";
const std::string kOptionError = "There was an error in your command line option list.\n";

// Carriage returns pass through unchanged, so comparisons see the exact line ends.
std::string text(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The keys are all the input the utility gets. Running out of them is how a case reaches the end
// of input.
ProcessResult tscor(const ScratchDirectory& directory, const std::string& keys) {
  return runProgram(TSCOR_BINARY, {}, directory.path(), keys);
}

// Answers typed ahead, what the utility prints for them (after its banner)
// and the co-ordinate file it leaves.
struct AnswersCase {
  const char* behaviour;
  // Null starts the case in an empty directory.
  const char* existing;  // a co-ordinate file there before, holding "111\r\n222\r\n333\r\n444\r\nmore\r\n"
  std::string keys;
  std::string output;
  // Null also means that the directory must end up empty.
  const char* file;  // the file left, or nothing
  std::string contents;
  int status = 0;           // 1 when the run ended without writing the file
  std::string errors = {};  // the line that says what went wrong
};

TEST(TscorEndToEnd, AnswersAreWrittenOneALineWithTheirEnds) {
  // The sizes named count the line ends: 4 + 4 + 5 + 5 = 18 bytes, and 3 + 2 + 2 + 2 = 9. The
  // comma case types five lines for four questions, since "1,2" is refused and only the prompt
  // comes again, not the question. Quotes keep the blanks and comma inside them, even when left
  // unclosed, while blanks around a bare 42 go. In the last case "20" has no newline yet still
  // counts as an answer.
  const std::vector<AnswersCase> cases = {
      {"four answers give an 18-byte file", nullptr, "10\r\n20\r\n300\r\n190\r\n",
       kFirstQuestion + "? 10\n" + kQuestionY1 + "? 20\n" + kQuestionX2 + "? 300\n" + kQuestionY2 +
           "? 190\n\nProcessing...\n",
       "cordinat.tsf", "10\r\n20\r\n300\r\n190\r\n"},
      {"zero and three blanks give nine bytes", nullptr, "0\n\n\n\n",
       kFirstQuestion + "? 0\n" + kQuestionY1 + "? \n" + kQuestionX2 + "? \n" + kQuestionY2 + "? \n\nProcessing...\n",
       "cordinat.tsf", "0\r\n\r\n\r\n\r\n"},
      {"a comma is redone, answers lose blanks and quotes", nullptr, "1,2\n  \"  7 \"  \n   42   \nabc\n\"x,y\n",
       kFirstQuestion + "? 1,2\nRedo from start\n?   \"  7 \"  \n" + kQuestionY1 + "?    42   \n" + kQuestionX2 +
           "? abc\n" + kQuestionY2 + "? \"x,y\n\nProcessing...\n",
       "cordinat.tsf", "  7 \r\n42\r\nabc\r\nx,y\r\n"},
      {"a file in other case is replaced, not doubled", "CORDINAT.TSF", "5\n6\n7\n8\n",
       kFirstQuestion + "? 5\n" + kQuestionY1 + "? 6\n" + kQuestionX2 + "? 7\n" + kQuestionY2 +
           "? 8\n\nProcessing...\n",
       "CORDINAT.TSF", "5\r\n6\r\n7\r\n8\r\n"},
      {"input used up ends without a file, saying so on standard error", nullptr, "10\n20",
       kFirstQuestion + "? 10\n" + kQuestionY1 + "? 20\n" + kQuestionX2 + "? ", nullptr, "", 1,
       "tscor: the answers ran out before the last question (error 62, Input past end of file)\n"},
  };
  for (const AnswersCase& c : cases) {
    ScratchDirectory directory;
    // These 26 bytes are longer than the 12 that replace them, so a leftover tail would fail the
    // exact comparison below.
    if (c.existing) directory.write(c.existing, std::string("111\r\n222\r\n333\r\n444\r\nmore\r\n"));
    const ProcessResult result = tscor(directory, c.keys);
    EXPECT_EQ(result.status, c.status) << c.behaviour;
    EXPECT_EQ(result.errors, c.errors) << c.behaviour;
    EXPECT_EQ(result.output, kUtilityBanner + c.output) << c.behaviour;
    // The checks further down build a string from the file name, which must not be null, so this
    // case ends here.
    if (!c.file) {
      EXPECT_TRUE(directory.list().empty()) << c.behaviour;
      continue;
    }
    // Comparing the whole listing catches a second file that differs only in case, and shows that
    // the existing spelling is kept.
    EXPECT_EQ(directory.list(), std::vector<std::string>{c.file}) << c.behaviour;
    EXPECT_EQ(text(directory.read(c.file)), c.contents) << c.behaviour;
  }
}

TEST(TscorEndToEnd, BlankFirstAnswerRemovesTheFileOrEndsSilently) {
  // The empty name stands for no file beforehand; the outcome must be the same.
  for (const char* existing : {"", "cordinat.tsf", "CORDINAT.TSF"}) {
    ScratchDirectory directory;
    if (*existing) directory.write(existing, std::string("1\r\n2\r\n3\r\n4\r\n"));
    directory.write("other.txt", std::string("kept"));
    // The 7 is typed ahead but must go unused: the expected output stops after the first prompt.
    ProcessResult result = tscor(directory, "\n7\n");
    EXPECT_EQ(result.status, 0) << existing;
    EXPECT_EQ(result.errors, "") << existing;
    EXPECT_EQ(result.output, kUtilityBanner + kFirstQuestion + "? \n") << existing;
    EXPECT_EQ(directory.list(), std::vector<std::string>{"other.txt"}) << existing;
  }
}

TEST(TscorEndToEnd, ConverterReadsWhatTscorWrote) {
  ScratchDirectory directory;
  // 321 is wider than mode 13's screen: the converter's option error shows it
  // read the utility's file.
  ASSERT_EQ(tscor(directory, "0\n0\n321\n100\n").status, 0);
  ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "-"}, directory.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.errors, "tesselor: the scan area 0, 0 to 321, 100 lies outside the 320 x 200 screen of mode 0\n");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix test
  // and the rest of the usage text is left open.
  EXPECT_EQ(result.output.rfind(kConverterBanner + kOptionError + "\nUsage: TESSELOR filname [options]\n", 0), 0u)
      << result.output;
  EXPECT_EQ(text(directory.read("cordinat.tsf")), "0\r\n0\r\n321\r\n100\r\n");  // only read
  EXPECT_EQ(directory.list(), std::vector<std::string>{"cordinat.tsf"});
}

TEST(ConverterCoordinateFile, UnacceptableAreaGivesTheOptionError) {
  ScratchDirectory directory;
  directory.write("CORDINAT.TSF", std::string("0\r\n0\r\n321\r\n100\r\n"));
  // Both spellings must report mode 0, so leaving out the digit here gives the same result as
  // typing 0.
  for (const char* options : {"-", "0-"}) {
    ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", options}, directory.path());
    EXPECT_EQ(result.status, 2) << options;
    EXPECT_EQ(result.errors, "tesselor: the scan area 0, 0 to 321, 100 lies outside the 320 x 200 screen of mode 0\n")
        << options;
    EXPECT_EQ(result.output.rfind(kConverterBanner + kOptionError, 0), 0u) << result.output;
    EXPECT_EQ(directory.list(), std::vector<std::string>{"CORDINAT.TSF"}) << options;
  }
}

TEST(ConverterCoordinateFile, UnreadableFileEndsWithTheUnhandledReport) {
  // Null contents mean no file at all. Three lines leave the fourth co-ordinate missing, and 40000
  // exceeds the 32767 limit.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {nullptr, "File not found\ntesselor: cordinat.TSF: no such file (tscor writes it)\n"},
      {"1\r\n2\r\n3\r\n", "Input past end of file\ntesselor: cordinat.tsf: it ends before its fourth co-ordinate\n"},
      {"0\r\n0\r\n40000\r\n100\r\n", "Overflow\ntesselor: cordinat.tsf: a co-ordinate is outside -32768 to 32767\n"},
  };
  for (const auto& [contents, report] : cases) {
    ScratchDirectory directory;
    if (contents) directory.write("cordinat.tsf", std::string(contents));
    ProcessResult result = runProgram(TESSELOR_BINARY, {"PIC", "1-"}, directory.path());
    // A file that cannot be read ends with 1, whereas a readable one with an unusable area ends
    // with 2.
    EXPECT_EQ(result.status, 1) << report;
    EXPECT_EQ(result.errors, report);
    // Full equality shows that neither the option error nor the usage text follows the banner.
    EXPECT_EQ(result.output, kConverterBanner) << report;
    // The count stays what it was before the run, so no icon file was started.
    EXPECT_EQ(directory.list().size(), contents ? 1u : 0u) << report;
  }
}

}  // namespace
}  // namespace tesselor
