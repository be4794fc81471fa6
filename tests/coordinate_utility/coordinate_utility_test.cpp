/*
 * Drives the co-ordinate utility in process, with its answers typed ahead, its screen output
 * recorded and its file kept in memory. One test checks how a typed line becomes an answer; the
 * others run the whole dialogue and look at the exit value, the screen record and the resulting
 * file. The last one hands that file to determineScanArea, which ties the format written here to
 * the one the converter reads.
 */
#include "coordinate_utility/coordinate_utility.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/memory_file_system.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

const std::string kBanner = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
const std::string kTitle = "Tessellor V1.01  Co-ordinate Utility";
const std::string kQuestionX1 = "Enter the upper left hand corner's X co-ordinate of box to scan";
const std::string kBlankHint = "or leave blank to restore default scan positions";
const std::string kQuestionY1 = "Enter the upper left hand corner's Y co-ordinate of box to scan";
const std::string kQuestionX2 = "Enter the lower right hand corner's X co-ordinate of box to scan";
const std::string kQuestionY2 = "Enter the lower right hand corner's Y co-ordinate of box to scan";

std::string fileText(const MemoryFileSystem& files, const std::string& name) {
  const MemoryFileSystem::Bytes& bytes = files.contents(name);
  return std::string(bytes.begin(), bytes.end());
}

// TSCOR run in-process with keys typed ahead.
struct UtilityRun {
  // Only the keys are set up here; nothing runs until run(), so a test can first add files or
  // arrange failures. screen is built from presenter and keys and has to stay declared after them.
  explicit UtilityRun(std::string_view keysTyped) : keys(TypedAheadKeys::fromText(keysTyped)) {}
  int run() { return runCoordinateUtility(screen, files); }

  MemoryFileSystem files;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys;
  ScreenServices screen{presenter, keys};
};

// No value means the line is refused. Outside quotes a comma refuses it, and after a closing quote
// only blanks may follow. Inside quotes, commas and blanks are kept, and a missing closing quote
// takes the text to the end of the line. A quote that is not the first character after leading
// blanks is ordinary text.
TEST(AnswerFromLine, TakesOneTextItem) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"10", "10"},
      {"   42   ", "42"},
      {"\t 42", "42"},
      {"42\t", "42\t"},  // only spaces go from the end
      {"", ""},
      {"  \t  ", ""},
      {"\"  7 \"", "  7 "},
      {"  \"a,b\"  \t", "a,b"},
      {"\"open to the end, ", "open to the end, "},
      {"\"\"", ""},
      {"abc", "abc"},
      {"say \"hi\"", "say \"hi\""},
      {"1,2", std::nullopt},
      {",", std::nullopt},
      {"\"5\" x", std::nullopt},
      {"\"5\",", std::nullopt},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(answerFromLine(line), answer) << '"' << line << '"';
}

TEST(CoordinateUtility, AsksFourQuestionsInTheirColoursAndWritesTheFile) {
  // Each answer ends differently: CR LF, LF, CR, LF. If CR LF counted as two ends, the second
  // answer would be blank and 20 would slip to the third.
  UtilityRun utility("10\r\n20\n300\r190\n");
  EXPECT_EQ(utility.run(), 0);
  // clang-format off
  const std::vector<std::string> expected = {
      // the banner, in the console's starting colour
      "colour 7", "text " + kBanner, "line", "line", "text " + kTitle, "line", "line", "text " + kBanner, "line",
      "line",
      "colour 14", "text " + kQuestionX1, "line", "text " + kBlankHint, "line",
      "colour 3", "text ? ", "text 10", "line",  // a typed line is echoed in the colour of the answers
      "colour 14", "text " + kQuestionY1, "line",
      "colour 3", "text ? ", "text 20", "line",
      "colour 14", "text " + kQuestionX2, "line",
      "colour 3", "text ? ", "text 300", "line",
      "colour 14", "text " + kQuestionY2, "line",
      "colour 3", "text ? ", "text 190", "line",
      "line",  // the empty line, still in colour 3
      "colour 15", "text Processing...", "line",
  };
  // clang-format on
  EXPECT_EQ(utility.presenter.events, expected);
  ASSERT_EQ(utility.files.files().size(), 1u);
  EXPECT_EQ(fileText(utility.files, "cordinat.tsf"), "10\r\n20\r\n300\r\n190\r\n");
}

TEST(CoordinateUtility, BlankFirstAnswerRemovesTheFileAndAsksNothingMore) {
  for (const char* existing : {"", "cordinat.tsf", "CORDINAT.TSF", "Cordinat.Tsf"}) {
    // The 5 must stay unread: the expected transcript stops at the echo of the blank line. An
    // empty `existing` means there is no file to remove, which still returns 0.
    UtilityRun utility("  \n5\n");
    if (*existing) utility.files.addFile(existing, std::string_view("1\r\n2\r\n3\r\n4\r\n"));
    EXPECT_EQ(utility.run(), 0) << existing;
    EXPECT_TRUE(utility.files.files().empty()) << existing;
    EXPECT_EQ(utility.presenter.transcript,
              kBanner + "\n\n" + kTitle + "\n\n" + kBanner + "\n\n" + kQuestionX1 + "\n" + kBlankHint + "\n? " + "  \n")
        << existing;
  }
}

TEST(CoordinateUtility, RefusedLineIsRedoneWithThePromptAlone) {
  // Two lines are refused, then 5 is taken for X. The three blank lines answer the other
  // questions: only a blank first answer ends the dialogue, later ones are written as empty lines.
  UtilityRun utility("1,2\n\"5\" x\n 5 \n\n\n\n");
  EXPECT_EQ(utility.run(), 0);
  const std::string& transcript = utility.presenter.transcript;
  EXPECT_NE(transcript.find(kBlankHint + "\n? 1,2\nRedo from start\n? \"5\" x\nRedo from start\n?  5 \n" + kQuestionY1),
            std::string::npos)
      << transcript;
  EXPECT_EQ(transcript.find(kQuestionX1), transcript.rfind(kQuestionX1));  // asked once
  EXPECT_EQ(fileText(utility.files, "cordinat.tsf"), "5\r\n\r\n\r\n\r\n");
}

TEST(CoordinateUtility, AnswersAreWrittenWithoutBlanksAndQuotesAndUnchecked) {
  // The quotes keep the blanks around 7, while those around 42 are dropped. abc goes into the file
  // although it is no number.
  UtilityRun utility("  \"  7 \"  \n   42   \nabc\n\"x,y\n");
  EXPECT_EQ(utility.run(), 0);
  EXPECT_EQ(fileText(utility.files, "cordinat.tsf"), "  7 \r\n42\r\nabc\r\nx,y\r\n");
}

TEST(CoordinateUtility, ExistingFileInAnyCaseIsReplacedAsAWhole) {
  UtilityRun utility("0\n\n\n\n");
  // The old contents are 20 bytes and the new ones 9, so writing over them without cutting the
  // file would leave old digits behind.
  utility.files.addFile("CORDINAT.TSF", std::string_view("111\r\n222\r\n333\r\n444\r\n"));
  EXPECT_EQ(utility.run(), 0);
  ASSERT_EQ(utility.files.files().size(), 1u);
  EXPECT_EQ(fileText(utility.files, "CORDINAT.TSF"), "0\r\n\r\n\r\n\r\n");
}

TEST(CoordinateUtility, EveryErrorEndsSilently) {
  {
    UtilityRun utility("10\n20\n");  // input used up at the third answer
    EXPECT_EQ(utility.run(), 1) << "the job was not done";
    // No file exists although two answers were given: it is created only after the fourth one.
    EXPECT_TRUE(utility.files.files().empty());
    EXPECT_TRUE(utility.presenter.transcript.ends_with(kQuestionX2 + "\n? ")) << utility.presenter.transcript;
  }
  {
    UtilityRun utility("");  // no input at all
    EXPECT_EQ(utility.run(), 1) << "the job was not done";
    EXPECT_TRUE(utility.presenter.transcript.ends_with(kBlankHint + "\n? "));
  }
  {
    UtilityRun utility("10\n20\n300\n190\n");
    utility.files.failCreates(70);
    EXPECT_EQ(utility.run(), 1) << "the job was not done";
    EXPECT_TRUE(utility.files.files().empty());
    EXPECT_TRUE(utility.presenter.transcript.ends_with("\n\nProcessing...\n"));
  }
  {
    UtilityRun utility("10\n20\n300\n190\n");
    // Here creating the file works and writing to it fails. What then remains on the disk is not
    // checked.
    utility.files.failWritesAfter(5, 61);
    EXPECT_EQ(utility.run(), 1) << "the job was not done";
    EXPECT_TRUE(utility.presenter.transcript.ends_with("\n\nProcessing...\n"));
  }
}

TEST(CoordinateUtility, ConverterReadsTheAreaItWrote) {
  UtilityRun utility("10\n20\n300\n190\n");
  ASSERT_EQ(utility.run(), 0);

  Options options;  // as the command line PIC 1S- leaves it
  options.displayMode = 12;
  options.screenWidth = 640;
  options.screenHeight = 480;
  options.scale = 1;
  options.optionState = OptionState::UseCoordinateFile;
  // 290 wide: the right edge moves up to 330; 170 high: the bottom to 210.
  EXPECT_EQ(determineScanArea(options, utility.files, utility.screen), (ScanArea{10, 20, 330, 210}));
  // The snapped height, 20 to 210, is 190; below 60 the converter would have cleared option S.
  EXPECT_EQ(options.scale, 1);
}

}  // namespace
}  // namespace tesselor
