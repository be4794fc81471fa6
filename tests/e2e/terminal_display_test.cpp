// The converter on a real terminal emulator: tmux runs build/tesselor in a
// detached 120 x 40 window; send-keys types the colour matcher's keys and
// capture-pane -e shows what the user sees, colours included.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "converter/reference_palette.h"
#include "support/gif_fixtures.h"
#include "support/index_records.h"
#include "support/process_runner.h"
#include "support/sgr_codes.h"
#include "support/terminal_runner.h"

namespace tesselor {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";

// A shell script for a tmux window to run.
struct Script {
  std::string text;
};

// One tmux server of its own (its own socket), removed at the end.
class TmuxWindow {
 public:
  TmuxWindow(const testing::ScratchDirectory& directory, const std::string& environment, const std::string& arguments,
             int columns = 120, int rows = 40)
      : TmuxWindow(directory, Script{converterScript(environment, arguments)}, columns, rows) {}
  // Runs the shell script `script` (the window is kept open after it).
  TmuxWindow(const testing::ScratchDirectory& directory, const Script& script, int columns, int rows)
      : directory_(directory), socket_("tesselor-test-" + std::to_string(getpid()) + '-' + std::to_string(++count_)) {
    tmux({"new-session", "-d", "-s", "run", "-x", std::to_string(columns), "-y", std::to_string(rows), "bash", "--norc",
          "--noprofile", "-c", "trap 'echo interrupted' INT; " + script.text + "; sleep 600"});
  }
  // The shell reports how the program ended and the terminal's state after
  // it, then keeps the window open.
  static std::string converterScript(const std::string& environment, const std::string& arguments,
                                     const std::string& program = TESSELOR_BINARY) {
    return environment + " '" + program + "' " + arguments + "; echo \"status=$?\"; " + kTerminalState;
  }
  static constexpr const char* kTerminalState =
      "if stty -a | grep -qw -- '-icanon\\|-echo'; then echo terminal=raw; else echo terminal=cooked; fi";
  ~TmuxWindow() { tmux({"kill-server"}); }

  testing::ProcessResult tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-L", socket_, "-f", "/dev/null"});
    return testing::runProgram(kTmux, arguments, directory_.path(), "", {}, 20);
  }
  // The visible window with its colours as escapes.
  std::string capture() const { return tmux({"capture-pane", "-e", "-N", "-p", "-t", "run"}).output; }
  // The keyboard's mode of the window's terminal right now.
  bool terminalRaw() const {
    const auto result =
        testing::runProgram("/usr/bin/stty", {"-F", show("#{pane_tty}"), "-a"}, directory_.path(), "", {}, 20);
    return result.output.find("-icanon") != std::string::npos && result.output.find("-echo ") != std::string::npos;
  }
  std::string show(const std::string& format) const {
    std::string text = tmux({"display-message", "-p", "-t", "run", format}).output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void sendKeys(const std::string& keys) const { tmux({"send-keys", "-t", "run", keys}); }
  // Captures until `wanted` holds for the capture; false after `seconds`.
  bool waitFor(const std::function<bool(const std::string&)>& wanted, std::string& seen, int seconds = 20) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      seen = capture();
      if (wanted(seen)) return true;
      if (seen.find("terminal=") != std::string::npos) return wanted(seen);  // the program has ended
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool waitForText(const std::string& text, std::string& seen, int seconds = 20) const {
    return waitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, seen, seconds);
  }

 private:
  const testing::ScratchDirectory& directory_;
  std::string socket_;
  static inline int count_ = 0;
};

// The background escape tmux shows for a picture colour given as 8-bit
// components: the converter keeps 6 bits (a division by 4) and the VGA
// widens them again by repeating the top bits.
std::string backgroundOf(int red, int green, int blue) {
  const auto shown = [](int eight) {
    const int six = eight / 4;
    return std::to_string(six * 4 + six / 16);
  };
  return "48;2;" + shown(red) + ';' + shown(green) + ';' + shown(blue);
}

// A 4-colour picture of 640 x 480 (black, red, green, blue stripes).
void writePicture(const testing::ScratchDirectory& scratch) {
  testing::Picture picture;
  picture.width = 640;
  picture.height = 480;
  picture.bitsPerPixel = 2;
  picture.colours = {{0, 0, 0}, {200, 40, 40}, {40, 200, 40}, {40, 40, 200}};
  picture.indices.resize(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x)
      picture.indices[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x / 160);
  }
  scratch.write("PIC.GIF", testing::encodeWithGiflib(picture));
}

const std::string kTrueColour = "COLORTERM=truecolor";
const std::string kMatcherLine = "Use the < and > keys until these two";

TEST(TerminalDisplay, TheMatcherShowsBothRowsInTheirColoursAndTheTerminalIsIntactAfterTheRun) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour, "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText(kMatcherLine, seen)) << seen;
  EXPECT_EQ(window.show("#{alternate_on}"), "1") << "graphics on the alternate screen";
  // Picture colour 0 is black like the background; the candidate starts at
  // reference entry 2, (5, 18, 5) in 6 bits.
  ASSERT_TRUE(window.waitForText("48;2;20;73;20", seen)) << seen;
  window.sendKeys(">");
  // Entry 3, (5, 42, 5), the moment the key is pressed.
  ASSERT_TRUE(window.waitForText("48;2;20;170;20", seen)) << seen;
  EXPECT_EQ(seen.find("48;2;20;73;20"), std::string::npos) << "the old candidate is gone";
  window.sendKeys("Enter");
  // Picture colour 1 over the candidate, both large: rows of several cells.
  ASSERT_TRUE(window.waitForText(backgroundOf(200, 40, 40), seen)) << seen;
  EXPECT_NE(seen.find(kMatcherLine), std::string::npos);
  EXPECT_NE(seen.find("48;2;20;73;20"), std::string::npos) << "the candidate starts at entry 2 again";
  window.sendKeys("Enter");
  ASSERT_TRUE(window.waitForText(backgroundOf(40, 200, 40), seen)) << seen;
  window.sendKeys("Enter");
  ASSERT_TRUE(window.waitForText(backgroundOf(40, 40, 200), seen)) << seen;
  window.sendKeys("Enter");

  ASSERT_TRUE(window.waitForText("terminal=", seen, 60)) << seen;
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminal=cooked"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Tessellor V1.01  Icon utility for Orlavenix"), std::string::npos)
      << "the closing banner stays readable: " << seen;
  EXPECT_EQ(window.show("#{alternate_on} #{cursor_flag}"), "0 1") << "normal screen, cursor shown";
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "PIC.TIX"));
}

// A warning comes once the terminal is the shell's again: on the normal
// screen after the closing banner, never drawn over by the display.
TEST(TerminalDisplay, AWarningComesAfterTheRunOnTheShellsScreen) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  scratch.write("PI7.ico", "old");
  TmuxWindow window(scratch, kTrueColour, "PIC 1G");
  std::string seen;
  ASSERT_TRUE(window.waitForText("terminal=", seen, 60)) << seen;
  const std::size_t banner = seen.rfind("Tessellor V1.01  Icon utility for Orlavenix");
  const std::size_t warning = seen.find("tesselor: warning: PI7.ico is left from an earlier run");
  ASSERT_NE(warning, std::string::npos) << seen;
  EXPECT_LT(banner, warning) << seen;
  EXPECT_LT(warning, seen.find("status=0")) << seen;
  EXPECT_EQ(window.show("#{alternate_on}"), "0");
}

// A way to end the converter while the colour matcher waits: keys typed in
// the window (Ctrl-C), or a signal sent to the converter.
struct Ending {
  const char* name;
  const char* keys;  // nullptr: the signal is sent
  int signal;        // the status is 128 + this
};
void PrintTo(const Ending& value, std::ostream* out) { *out << value.name; }

class TerminalDisplayEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(TerminalDisplayEnding, EndsTheConverterInTheMatcherWithTheTerminalRestored) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour, "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText(kMatcherLine, seen)) << seen;
  if (GetParam().keys != nullptr) {
    window.sendKeys(GetParam().keys);
  } else {
    // The converter is the one child of the window's shell.
    const std::string shell = window.show("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t converter = 0;
    ASSERT_TRUE(children >> converter);
    ASSERT_EQ(kill(converter, GetParam().signal), 0);
  }
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  // Ended by the signal itself, as without a handler.
  EXPECT_NE(seen.find("status=" + std::to_string(128 + GetParam().signal)), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminal=cooked"), std::string::npos) << seen;
  EXPECT_EQ(window.show("#{alternate_on} #{cursor_flag}"), "0 1") << "normal screen, cursor shown";
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalDisplayEnding,
                         ::testing::Values(Ending{"CtrlC", "C-c", SIGINT}, Ending{"Sigterm", nullptr, SIGTERM},
                                           Ending{"Sigusr1", nullptr, SIGUSR1}, Ending{"Sigalrm", nullptr, SIGALRM},
                                           Ending{"Sigabrt", nullptr, SIGABRT}),
                         [](const ::testing::TestParamInfo<Ending>& ending) { return ending.param.name; });

TEST(TerminalDisplay, TheMatcherAt80x24ShowsAllThreeLinesAndBothRows) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour, "PIC 1", 80, 24);
  std::string seen;
  // The candidate, reference entry 2, (5, 18, 5) in 6 bits.
  ASSERT_TRUE(window.waitFor(
      [](const std::string& s) {
        return s.find("48;2;20;73;20") != std::string::npos && s.find("ENTER") != std::string::npos;
      },
      seen))
      << seen;
  for (const char* line :
       {"Use the < and > keys until these two", "colors are as close as possible to", "each other then press ENTER"}) {
    EXPECT_NE(seen.find(line), std::string::npos) << line << " in " << seen;
  }
  window.sendKeys("Enter");
  // Picture colour 1 and the candidate again, both on the 24 rows.
  ASSERT_TRUE(window.waitFor(
      [](const std::string& s) {
        return s.find(backgroundOf(200, 40, 40)) != std::string::npos && s.find("48;2;20;73;20") != std::string::npos;
      },
      seen))
      << seen;
  EXPECT_NE(seen.find("colour 2 of 4"), std::string::npos) << "the status line: " << seen;
  EXPECT_NE(seen.find(kMatcherLine), std::string::npos);
  window.sendKeys("C-c");
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
}

// Job control in the window's shell: Ctrl-Z stops `command`, the shell
// notes how it stopped and the terminal's state (in stop.txt: a run's end
// may clear the screen), runs `meanwhile` and brings it back with fg.
Script stopAndGoOn(const std::string& command, const std::string& meanwhile) {
  return Script{"set -m; " + command + "; echo \"stopped=$?\" > stop.txt; " +
                "if stty -a | grep -qw -- '-icanon\\|-echo'; then echo terminal=raw >> stop.txt; "
                "else echo terminal=cooked >> stop.txt; fi; " +
                meanwhile + "; fg; echo \"status=$?\"; " + TmuxWindow::kTerminalState};
}

void expectStoppedWithTheTerminalSane(const testing::ScratchDirectory& scratch) {
  const auto noted = scratch.read("stop.txt");
  EXPECT_EQ(std::string(noted.begin(), noted.end()), "stopped=148\nterminal=cooked\n")
      << "stopped by SIGTSTP, the terminal sane while stopped";
}

TEST(TerminalDisplay, CtrlZRestoresTheTerminalWhileStoppedAndFgTakesItBackAndRedraws) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  // Job control in the window's shell: Ctrl-Z stops the converter, the shell
  // notes the terminal's state and brings the converter back with fg.
  // (The run's end clears the screen: what the shell notes goes to a file.)
  TmuxWindow window(scratch, stopAndGoOn(kTrueColour + " '" + TESSELOR_BINARY + "' PIC 1", "touch continued"), 80, 24);
  std::string seen;
  ASSERT_TRUE(window.waitForText(kMatcherLine, seen)) << seen;
  window.sendKeys("C-z");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(scratch.path() / "continued") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(std::filesystem::exists(scratch.path() / "continued")) << window.capture();
  // Back in the foreground: the alternate screen, drawn again from nothing,
  // and the keyboard raw.
  ASSERT_TRUE(window.waitFor(
      [&](const std::string& s) {
        return s.find(kMatcherLine) != std::string::npos && window.show("#{alternate_on}") == "1";
      },
      seen))
      << seen;
  EXPECT_TRUE(window.terminalRaw());
  EXPECT_EQ(window.show("#{cursor_flag}"), "0") << "the cursor hidden again";
  window.sendKeys(">");
  ASSERT_TRUE(window.waitForText("48;2;20;170;20", seen)) << "keys still work: " << seen;
  for (int colour = 0; colour < 4; ++colour) window.sendKeys("Enter");
  ASSERT_TRUE(window.waitForText("terminal=", seen, 60)) << seen;
  expectStoppedWithTheTerminalSane(scratch);
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminal=cooked"), std::string::npos) << seen;
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "PIC.TIX"));
}

TEST(TerminalDisplay, TypedCharactersAreEchoedBeforeEnterAndEditable) {
  testing::ScratchDirectory scratch;
  TmuxWindow window(scratch, Script{TmuxWindow::converterScript("", "", TSCOR_BINARY)}, 80, 24);
  std::string seen;
  ASSERT_TRUE(window.waitForText("? ", seen)) << seen;
  window.sendKeys("13");
  ASSERT_TRUE(window.waitForText("? 13", seen)) << "shown before ENTER: " << seen;
  window.sendKeys("Left");
  window.sendKeys("2");
  ASSERT_TRUE(window.waitForText("? 123", seen)) << "typed before the cursor: " << seen;
  // Ctrl-U erases what stands before the cursor: from the end, all of it.
  window.sendKeys("End");
  window.sendKeys("C-u");
  window.sendKeys("40");
  ASSERT_TRUE(window.waitFor(
      [](const std::string& s) { return s.find("? 40") != std::string::npos && s.find("? 123") == std::string::npos; },
      seen))
      << seen;
  for (const char* answer : {"Enter", "50", "Enter", "200", "Enter", "150", "Enter"}) window.sendKeys(answer);
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  const auto bytes = scratch.read("cordinat.tsf");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "40\r\n50\r\n200\r\n150\r\n");
}

TEST(TerminalDisplay, CtrlZDuringLineInputThenFgShowsTheLineAgainAndKeepsEditingIt) {
  testing::ScratchDirectory scratch;
  TmuxWindow window(scratch, stopAndGoOn(std::string("'") + TSCOR_BINARY + "'", "echo before-fg"), 80, 24);
  std::string seen;
  ASSERT_TRUE(window.waitForText("? ", seen)) << seen;
  window.sendKeys("12");
  ASSERT_TRUE(window.waitForText("? 12", seen)) << seen;
  window.sendKeys("C-z");
  // After fg: the line again, below what the shell printed meanwhile.
  ASSERT_TRUE(window.waitFor(
      [](const std::string& s) {
        const std::size_t shell = s.find("before-fg");
        return shell != std::string::npos && s.find("? 12", shell) != std::string::npos;
      },
      seen))
      << seen;
  ASSERT_TRUE(window.waitFor([&](const std::string&) { return window.terminalRaw(); }, seen)) << "raw again";
  window.sendKeys("3");
  for (const char* answer : {"Enter", "50", "Enter", "200", "Enter", "150", "Enter"}) window.sendKeys(answer);
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  expectStoppedWithTheTerminalSane(scratch);
  const auto bytes = scratch.read("cordinat.tsf");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "123\r\n50\r\n200\r\n150\r\n") << "the line kept its 12";
}

// How the preview shows: in colours, in plain block symbols (NO_COLOR, as
// tixview draws then), or not at all.
enum class Preview { Coloured, Plain, None };
struct PreviewCase {
  const char* name;
  const char* environment;
  Preview preview;
};
void PrintTo(const PreviewCase& value, std::ostream* out) { *out << value.name; }

class TerminalRunEnd : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(TerminalRunEnd, SaysWhatWasWrittenAndShowsTheIconsInTheScrollBack) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour + " " + GetParam().environment, "PIC 1G", 80, 40);
  std::string seen;
  ASSERT_TRUE(window.waitForText("terminal=", seen, 60)) << seen;
  // The index holds one 36-byte record per icon; the icons fill PIC.ico
  // first, 60 to a file.
  const std::size_t icons = scratch.read("PIC.TIX").size() / 36;
  ASSERT_GT(icons, 60u);
  const std::size_t files = (icons + 59) / 60;
  ASSERT_EQ(files, 4u);
  // The files as they are on disk (the index names the numbered ones in
  // capitals), the line within 80 columns.
  ASSERT_FALSE(scratch.read("PI3.ico").empty());
  const std::string line =
      "PIC.TIX: " + std::to_string(icons) + " icons in 4 icon image files (PIC.ico, PI1.ico, ..., PI3.ico)";
  ASSERT_LE(line.size(), 80u);
  const std::size_t at = seen.find(line);
  ASSERT_NE(at, std::string::npos) << line << " in " << seen;
  EXPECT_LT(seen.find("Tessellor V1.01  Icon utility for Orlavenix"), at) << "after the closing banner";
  // The stripes' reference colours (the grey-scale match of red, green and
  // blue), between the line and the shell's next line.
  const std::string after = seen.substr(at + line.size(), seen.find("status=") - at - line.size());
  const bool coloured = after.find("48;2;") != std::string::npos || after.find("38;2;") != std::string::npos;
  EXPECT_EQ(coloured, GetParam().preview == Preview::Coloured) << after;
  // Symbols of the upper and lower half, the quadrants or the whole block.
  bool symbols = false;
  for (const char* symbol : {"\u2580", "\u2584", "\u2588", "\u258C", "\u2590", "\u2596", "\u2597", "\u2598", "\u2599",
                             "\u259A", "\u259B", "\u259C", "\u259D", "\u259E", "\u259F"})
    symbols = symbols || after.find(symbol) != std::string::npos;
  if (GetParam().preview == Preview::Plain) {
    EXPECT_TRUE(symbols) << "a monochrome preview: " << after;
  } else if (GetParam().preview == Preview::None) {
    EXPECT_FALSE(symbols || coloured) << after;
  }
  EXPECT_EQ(window.show("#{alternate_on}"), "0") << "in the normal screen";
}

INSTANTIATE_TEST_SUITE_P(Previews, TerminalRunEnd,
                         ::testing::Values(PreviewCase{"WithPreview", "", Preview::Coloured},
                                           PreviewCase{"NoColour", "NO_COLOR=1", Preview::Plain},
                                           PreviewCase{"PreviewNone", "TESSELOR_PREVIEW=none", Preview::None}),
                         [](const ::testing::TestParamInfo<PreviewCase>& run) { return run.param.name; });

// One row of 21 icons, 630 pixels wide as the default scan area of modes 12
// and 11 makes it, each icon one flat reference colour.
void writeIconRow(const testing::ScratchDirectory& scratch) {
  std::vector<unsigned char> index, icons(900, 0);
  for (int k = 0; k < 21; ++k) {
    const std::vector<unsigned char> record = testing::indexRecord(30 * k, 0, k + 1, "PIC.ico");
    index.insert(index.end(), record.begin(), record.end());
    icons.insert(icons.end(), 900, static_cast<unsigned char>(k % 16));
  }
  scratch.write("PIC.TIX", index);
  scratch.write("PIC.ico", icons);
}

// The 24-bit colours (foreground and background) a capture sets.
std::set<std::string> coloursIn(const std::string& capture) {
  std::set<std::string> colours;
  for (std::size_t at = capture.find("8;2;"); at != std::string::npos; at = capture.find("8;2;", at + 1)) {
    const std::size_t end = capture.find_first_not_of("0123456789;", at + 4);
    std::string rgb = capture.substr(at + 4, end - at - 4);
    // Three components only (another attribute may follow in the escape).
    const std::size_t second = rgb.find(';', rgb.find(';') + 1);
    const std::size_t third = rgb.find(';', second + 1);
    if (third != std::string::npos) rgb.erase(third);
    colours.insert(rgb);
  }
  return colours;
}

TEST(TerminalDisplay, TixviewDrawsA630WideSheetInItsOwnColours) {
  testing::ScratchDirectory scratch;
  writeIconRow(scratch);
  // 63 columns: ten pixels a cell, so every cell lies inside one icon.
  const Script script{TmuxWindow::converterScript(kTrueColour + " TESSELOR_PIXELS=none", "PIC.TIX", TIXVIEW_BINARY)};
  TmuxWindow window(scratch, script, 63, 12);
  std::string seen;
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  std::set<std::string> expected;
  for (int value = 0; value < 16; ++value) {
    const ReferenceColour& c = kReferencePalette[static_cast<std::size_t>(value)];
    const auto widen = [](int six) { return std::to_string(six * 4 + six / 16); };
    expected.insert(widen(c.red) + ';' + widen(c.green) + ';' + widen(c.blue));
  }
  const std::set<std::string> shown = coloursIn(seen);
  for (const std::string& colour : shown) EXPECT_TRUE(expected.count(colour)) << "not an icon's colour: " << colour;
  for (const std::string& colour : expected) EXPECT_TRUE(shown.count(colour)) << "icon colour missing: " << colour;
}

// A square sheet of 3 x 3 icons (90 x 90 pixels), every pixel colour value
// 15, the lightest: without colours it draws as full blocks.
void writeIconSquare(const testing::ScratchDirectory& scratch) {
  std::vector<unsigned char> index;
  for (int k = 0; k < 9; ++k) {
    const std::vector<unsigned char> record = testing::indexRecord(30 * (k % 3), 30 * (k / 3), k + 1, "PIC.ico");
    index.insert(index.end(), record.begin(), record.end());
  }
  scratch.write("PIC.TIX", index);
  scratch.write("PIC.ico", std::vector<unsigned char>(9 * 900 + 900, 15));
}

struct SizeCase {
  const char* name;
  const char* option;
  int columns, rows;  // the drawing, worked out by hand: a square is twice as wide as high in cells
};
void PrintTo(const SizeCase& value, std::ostream* out) { *out << value.name; }

class TixviewSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TixviewSize, FitsTheSheetIntoTheCellsAskedForKeepingItsShape) {
  testing::ScratchDirectory scratch;
  writeIconSquare(scratch);
  const Script script{TmuxWindow::converterScript("NO_COLOR=1 TESSELOR_PIXELS=none",
                                                  std::string(GetParam().option) + " PIC.TIX", TIXVIEW_BINARY)};
  TmuxWindow window(scratch, script, 120, 40);
  std::string seen;
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=0"), std::string::npos) << seen;
  // The rows of full blocks, and the longest of them.
  int rows = 0, columns = 0;
  for (std::size_t at = 0; at < seen.size();) {
    const std::size_t end = seen.find('\n', at);
    const std::string line = seen.substr(at, end - at);
    int blocks = 0;
    for (std::size_t k = line.find("\u2588"); k != std::string::npos; k = line.find("\u2588", k + 3)) ++blocks;
    if (blocks > 0) ++rows;
    columns = std::max(columns, blocks);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(columns, GetParam().columns) << seen;
  EXPECT_EQ(rows, GetParam().rows) << seen;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TixviewSize,
                         ::testing::Values(SizeCase{"WideBox", "--size 40x10", 20, 10},
                                           SizeCase{"TallBox", "--size=16x30", 16, 8},
                                           SizeCase{"WidthOnly", "--size 30x", 30, 15},
                                           SizeCase{"HeightOnly", "--size x6", 12, 6}),
                         [](const ::testing::TestParamInfo<SizeCase>& size) { return size.param.name; });

TEST(TerminalDisplay, TixviewRefusesASizeItCannotUse) {
  testing::ScratchDirectory scratch;
  writeIconSquare(scratch);
  for (const char* value : {"0x10", "80x0", "x", "80y24", "-5x3", "1001x10", "abc"}) {
    const auto result = testing::runProgram(TIXVIEW_BINARY, {"--size", value, "PIC.TIX"}, scratch.path());
    EXPECT_EQ(result.status, 2) << value;
    EXPECT_NE(result.errors.find("--size takes WxH"), std::string::npos) << value << ": " << result.errors;
    EXPECT_TRUE(result.output.empty()) << value;
  }
}

TEST(TerminalDisplay, NoColourShowsTheMatcherWithoutColourEscapes) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour + " NO_COLOR=1", "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText("\u2588\u2588\u2588\u2588\u2588\u2588", seen)) << seen;
  EXPECT_NE(seen.find(kMatcherLine), std::string::npos) << seen;
  // The two colours as two labelled swatches, each of its own pattern.
  EXPECT_NE(seen.find("\u2592\u2592\u2592\u2592\u2592\u2592"), std::string::npos) << seen;
  EXPECT_NE(seen.find("picture colour 1 of 4 (0,0,0)"), std::string::npos) << seen;
  EXPECT_NE(seen.find("reference entry 2"), std::string::npos) << seen;
  for (const char* colour : {"38;2;", "48;2;", "38;5;", "48;5;"}) EXPECT_EQ(seen.find(colour), std::string::npos);
  window.sendKeys("C-c");
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
}

}  // namespace
}  // namespace tesselor

namespace tesselor {
namespace {

// The Linux console's terminfo entry has 8 colours: a whole run there sends
// only the 16 ANSI colours' codes, read from the entry through libtinfo;
// a run whose output is no terminal never loads libtinfo at all.
TEST(TerminalDisplay, TheLinuxConsoleGetsSixteenColoursAndOnlyATerminalLoadsTheTerminfoLibrary) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  const std::vector<std::string> console{"TERM=linux", "COLORTERM=", "TESSELOR_COLOR=", "NO_COLOR=", "LD_DEBUG=libs"};
  const testing::ProcessResult shown = testing::runOnTerminal(TESSELOR_BINARY, {"PIC", "1G"}, scratch.path(), console);
  EXPECT_EQ(shown.status, 0) << shown.output;
  EXPECT_NE(shown.output.find("libtinfo.so.6"), std::string::npos) << "the entry read through libtinfo";
  EXPECT_EQ(testing::sgrBeyondSixteenColours(shown.output), std::vector<std::string>{});
  bool ansiColour = false;
  for (const std::string& parameters : testing::sgrParameters(shown.output))
    ansiColour = ansiColour || parameters.starts_with('3') || parameters.starts_with('9');
  EXPECT_TRUE(ansiColour) << "colours there are, of the 16";

  for (const auto& [program, arguments] :
       {std::pair<std::string, std::vector<std::string>>{TESSELOR_BINARY, {"PIC", "1G"}},
        {TIXVIEW_BINARY, {"PIC.TIX", "PIC.png"}}}) {
    const testing::ProcessResult piped = testing::runProgram(program, arguments, scratch.path(), "", console);
    EXPECT_EQ(piped.status, 0) << program << ": " << piped.errors;
    EXPECT_NE(piped.errors.find("libc.so.6"), std::string::npos) << "LD_DEBUG tells the libraries";
    EXPECT_EQ(piped.errors.find("libtinfo"), std::string::npos) << program;
  }
}

}  // namespace
}  // namespace tesselor
