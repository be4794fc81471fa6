// The converter on a real terminal emulator: tmux runs build/tesselor in a
// detached 120 x 40 window; send-keys types the colour matcher's keys and
// capture-pane -e shows what the user sees, colours included.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_fixtures.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

constexpr const char* kTmux = "/usr/bin/tmux";

// One tmux server of its own (its own socket), removed at the end.
class TmuxWindow {
 public:
  TmuxWindow(const testing::ScratchDirectory& directory, const std::string& environment, const std::string& arguments)
      : directory_(directory), socket_("tesselor-test-" + std::to_string(getpid()) + '-' + std::to_string(++count_)) {
    // The shell reports how the program ended and the terminal's state after
    // it, then keeps the window open.
    const std::string script = environment + " '" + std::string(TESSELOR_BINARY) + "' " + arguments +
                               "; echo \"status=$?\"; "
                               "if stty -a | grep -qw -- '-icanon\\|-echo'; then echo terminal=raw; "
                               "else echo terminal=cooked; fi; sleep 600";
    tmux({"new-session", "-d", "-s", "run", "-x", "120", "-y", "40", "bash", "--norc", "--noprofile", "-c",
          "trap 'echo interrupted' INT; " + script});
  }
  ~TmuxWindow() { tmux({"kill-server"}); }

  testing::ProcessResult tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"-L", socket_, "-f", "/dev/null"});
    return testing::runProgram(kTmux, arguments, directory_.path(), "", {}, 20);
  }
  // The visible window with its colours as escapes.
  std::string capture() const { return tmux({"capture-pane", "-e", "-p", "-t", "run"}).output; }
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
      picture.indices[static_cast<std::size_t>(y) * 640 + x] = static_cast<std::uint8_t>(x / 160);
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

TEST(TerminalDisplay, CtrlCInTheMatcherRestoresTheTerminal) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour, "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText(kMatcherLine, seen)) << seen;
  window.sendKeys("C-c");
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=130"), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminal=cooked"), std::string::npos) << seen;
  EXPECT_EQ(window.show("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST(TerminalDisplay, SigtermInTheMatcherRestoresTheTerminal) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour, "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText(kMatcherLine, seen)) << seen;
  // The converter is the one child of the window's shell.
  const std::string shell = window.show("#{pane_pid}");
  std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
  pid_t converter = 0;
  ASSERT_TRUE(children >> converter);
  ASSERT_EQ(kill(converter, SIGTERM), 0);
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
  EXPECT_NE(seen.find("status=143"), std::string::npos) << seen;
  EXPECT_NE(seen.find("terminal=cooked"), std::string::npos) << seen;
  EXPECT_EQ(window.show("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST(TerminalDisplay, NoColourShowsTheMatcherWithoutColourEscapes) {
  testing::ScratchDirectory scratch;
  writePicture(scratch);
  TmuxWindow window(scratch, kTrueColour + " NO_COLOR=1", "PIC 1");
  std::string seen;
  ASSERT_TRUE(window.waitForText("\u2588\u2588\u2588\u2588\u2588\u2588", seen)) << seen;
  EXPECT_NE(seen.find(kMatcherLine), std::string::npos) << seen;
  for (const char* colour : {"38;2;", "48;2;", "38;5;", "48;5;"}) EXPECT_EQ(seen.find(colour), std::string::npos);
  window.sendKeys("C-c");
  ASSERT_TRUE(window.waitForText("terminal=", seen)) << seen;
}

}  // namespace
}  // namespace tesselor
