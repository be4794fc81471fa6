// The plain transcript: text and line ends as the programs print them, and a
// line end where the screen is cleared while a line is open.

#include "screen/transcript_presenter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "screen/screen_services.h"

namespace tesselor {
namespace {

// Input for runs that need none: a poll finds no key, and a wait or a line read returns at once
// with nothing, so no case can block on the keyboard.
class NoKeys : public KeySource {
 public:
  std::string pollKey() override { return ""; }
  void waitForKey() override {}
  std::string readLine(LineEcho&) override { return ""; }
};

// What the transcript holds after `run` printed on a screen in text mode.
std::string transcriptOf(const std::function<void(ScreenServices&)>& run) {
  int ends[2];
  if (::pipe(ends) != 0) return "pipe failed";
  {
    // The inner block ends the screen and the presenter before ends[1] is closed, so neither
    // outlives the descriptor it was given.
    TranscriptPresenter presenter(ends[1]);
    NoKeys keys;
    ScreenServices screen(presenter, keys);
    run(screen);
    // Nothing reads the pipe until the run is over, so a transcript must fit in the pipe's buffer;
    // a longer one would block in the write for ever.
    screen.flush();
  }
  ::close(ends[1]);
  std::string text;
  char buffer[256];
  // A read returns 0 only when no write end is open, which is why ends[1] is closed before this
  // loop.
  ssize_t got = 0;
  while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  return text;
}

struct ClearCase {
  const char* name;
  std::function<void(ScreenServices&)> run;
  std::string transcript;
};

TEST(Transcript, ClearingTheScreenEndsALineLeftOpenAndNoOther) {
  const ClearCase cases[] = {
      {"dots, then a clear",
       [](ScreenServices& s) {
         s.printText("....", LineEnd::No);
         s.clearScreen();
         s.printText("-=-", LineEnd::Yes);
       },
       "....\n-=-\n"},
      {"dots, then a mode switch",
       [](ScreenServices& s) {
         s.printText("..", LineEnd::No);
         s.setDisplayMode(2);
         s.printText("Disk Full", LineEnd::Yes);
       },
       "..\nDisk Full\n"},
      {"an ended line, then a clear",
       [](ScreenServices& s) {
         s.printText("done", LineEnd::Yes);
         s.clearScreen();
         s.printText("next", LineEnd::No);
       },
       "done\nnext"},
      {"two clears after open text: one line end",
       [](ScreenServices& s) {
         s.printText("a", LineEnd::No);
         // The first switch ends the line that "a" left open. The second finds no open line and
         // adds nothing, so "b" follows after one line end, not two.
         s.setDisplayMode(2);
         s.setDisplayMode(0);
         s.printText("b", LineEnd::Yes);
       },
       "a\nb\n"},
      {"a clear before any text", [](ScreenServices& s) { s.clearScreen(); }, ""},
      {"the mode in force set again: no clear, no line end",
       [](ScreenServices& s) {
         s.printText("x", LineEnd::No);
         // A new screen is already in mode 0, so this call changes nothing and "x" and "y" stay on
         // one line.
         s.setDisplayMode(0);
         s.printText("y", LineEnd::Yes);
       },
       "xy\n"},
  };
  for (const ClearCase& c : cases) EXPECT_EQ(transcriptOf(c.run), c.transcript) << c.name;
}

}  // namespace
}  // namespace tesselor
