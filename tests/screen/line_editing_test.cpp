// Line input at a terminal: the keys typed, escape sequences and all, give
// the edited line; the screen shows the line as it is edited. Input typed
// ahead keeps at most 255 characters of a line.

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/line_limit.h"
#include "screen/screen_services.h"
#include "screen/terminal/terminal_keys.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// A terminal's keyboard: a pseudo-terminal whose slave the key source reads,
// and whose master end types.
class TypingTerminal {
 public:
  TypingTerminal() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  }
  ~TypingTerminal() {
    ::close(slave_);
    ::close(master_);
  }
  TypingTerminal(const TypingTerminal&) = delete;
  TypingTerminal& operator=(const TypingTerminal&) = delete;
  int keyboard() const { return slave_; }
  void type(const std::string& bytes) const {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("typing on the pseudo-terminal");
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The screen reading lines from that keyboard. The members are made in this
// order and go in the reverse: the key source restores the terminal before
// it is closed.
struct TerminalRig {
  TypingTerminal terminal;
  TerminalKeys keys{terminal.keyboard()};
  testing::RecordingPresenter presenter;
  ScreenServices screen{presenter, keys};
};

struct EditCase {
  const char* name;
  std::string typed;  // the bytes a terminal sends, ENTER included
  std::string line;   // the line the program gets
};
void PrintTo(const EditCase& value, std::ostream* out) { *out << value.name; }

const EditCase kEditCases[] = {
    {"PlainCharacters", "Y\r", "Y"},
    {"BackspaceAsRubout",
     "12\x7f"
     "0\r",
     "10"},
    {"BackspaceAsCtrlH", "ab\bc\r", "ac"},
    {"BackspaceAtTheStartDoesNothing",
     "\x7f\x7f"
     "x\r",
     "x"},
    {"LeftArrowInsertsBeforeTheCursor",
     "13\x1b[D"
     "2\r",
     "123"},
    {"ApplicationModeLeftArrow",
     "13\x1bOD"
     "2\r",
     "123"},
    {"RightArrowAtTheEndDoesNothing",
     "ab\x1b[C"
     "c\r",
     "abc"},
    {"HomeThenDeleteTakesTheFirstCharacter", "x12\x1b[H\x1b[3~\r", "12"},
    {"HomeAndEndAsCtrlAAndCtrlE",
     "bc\x01"
     "a\x05"
     "d\r",
     "abcd"},
    {"EndKeyAfterHome", "bc\x1b[1~a\x1b[4~d\r", "abcd"},
    {"CtrlUErasesToTheStart", "wrong\x15right\r", "right"},
    {"CtrlUKeepsWhatFollowsTheCursor", "abcd\x1b[D\x1b[D\x15\r", "cd"},
    {"CtrlKErasesToTheEnd", "abcd\x1b[D\x1b[D\x0b\r", "ab"},
    {"CtrlWErasesTheWordBeforeTheCursor", "one two  \x17three\r", "one three"},
    {"UpArrowAndFunctionKeysArePassedOver", "a\x1b[A\x1bOPb\x1b[15~\r", "ab"},
    {"UnknownEscapeSequenceIsPassedOver", "a\x1b[99zb\r", "ab"},
    {"OtherControlCharactersArePassedOver",
     "a\x02\x07"
     "b\r",
     "ab"},
    {"LineFeedEndsTheLineToo", "ok\n", "ok"},
};

class TerminalLineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(TerminalLineEditing, TheProgramGetsTheEditedLine) {
  TerminalRig rig;
  rig.terminal.type(GetParam().typed);
  EXPECT_EQ(rig.screen.inputLine("? "), GetParam().line);
  // The text grid shows the prompt and the edited line, nothing after it.
  std::string shown;
  for (int column = 1; column <= 20; ++column) shown += static_cast<char>(rig.screen.cell(1, column).character);
  EXPECT_EQ(shown, ("? " + GetParam().line + std::string(20, ' ')).substr(0, 20));
  EXPECT_EQ(rig.screen.cursorRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalLineEditing, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& edit) { return edit.param.name; });

// Each edit reaches the presenter at once, before ENTER.
TEST(TerminalLineEditingEcho, EveryEditIsShownAsItIsTyped) {
  TerminalRig rig;
  rig.terminal.type(
      "13\x1b[D"
      "2\r");
  rig.screen.inputLine("");
  std::vector<std::string> edits;
  for (const std::string& event : rig.presenter.events) {
    if (event.rfind("edit ", 0) == 0) edits.push_back(event);
  }
  EXPECT_EQ(edits, (std::vector<std::string>{"edit 1 at 1", "edit 13 at 2", "edit 13 at 1", "edit 123 at 2"}));
}

struct LengthCase {
  const char* name;
  std::string input;
  std::vector<std::string> lines;
};
void PrintTo(const LengthCase& value, std::ostream* out) { *out << value.name; }

std::vector<LengthCase> lengthCases() {
  const std::string a255(255, 'a'), a256(256, 'a');
  return {
      {"Line255KeptWhole", a255 + "\r\nnext\r\n", {a255, "next"}},
      {"Line256LosesItsLastCharacter", a256 + "\nnext\n", {a255, "next"}},
      {"LongLineDroppedUpToItsCarriageReturnLineFeed",
       a255 + std::string(100000, 'b') + "\r\nnext\r\n",
       {a255, "next"}},
      {"LongLastLineWithoutLineEnd", std::string(70000, 'c'), {std::string(255, 'c')}},
  };
}

class TypedAheadLineLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TypedAheadLineLength, KeepsAtMostTheFirst255Characters) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string& input = GetParam().input;
  // A pipe holds 64 KiB: the writer runs beside the reader.
  pid_t writer = fork();
  if (writer == 0) {
    close(ends[0]);
    const ssize_t written = write(ends[1], input.data(), input.size());
    _exit(written == static_cast<ssize_t>(input.size()) ? 0 : 1);
  }
  close(ends[1]);
  TypedAheadKeys keys(ends[0]);
  testing::RecordingPresenter presenter;
  ScreenServices screen(presenter, keys);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < GetParam().lines.size(); ++i) lines.push_back(screen.inputLine(""));
  EXPECT_EQ(lines, GetParam().lines);
  EXPECT_EQ(keys.pollKey(), "") << "nothing is left of the long line";
  close(ends[0]);
  waitpid(writer, nullptr, 0);
  // The transcript shows the kept characters only.
  EXPECT_LE(presenter.transcript.size(), GetParam().lines.size() * (kLongestInputLine + 1));
}

INSTANTIATE_TEST_SUITE_P(Lines, TypedAheadLineLength, ::testing::ValuesIn(lengthCases()),
                         [](const ::testing::TestParamInfo<LengthCase>& line) { return line.param.name; });

TEST(TerminalLineLength, TypingPastTheLongestLineIsDropped) {
  TerminalRig rig;
  rig.terminal.type(std::string(300, 'x') + "\r");
  EXPECT_EQ(rig.screen.inputLine(""), std::string(kLongestInputLine, 'x'));
}

}  // namespace
}  // namespace tesselor
