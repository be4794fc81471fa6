#include "screen/terminal_presenter.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "screen/code_page_437.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// DOS colour order (black, blue, green, cyan, red, magenta, brown, grey) in
// ANSI's order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int, 8> kAnsiForDos{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalPresenter::~TerminalPresenter() {
  if (useColour_) pending_ += "\x1b[0m";
  writeOut();
}

void TerminalPresenter::selectColour(const ScreenServices& screen) {
  if (!useColour_) return;
  std::string sequence;
  const int colour = screen.textColour();
  if (screen.mode().graphics) {
    // A graphics mode shows text in the colour its palette gives the number.
    const Rgb666 rgb = Rgb666::fromValue(screen.paletteEntry(colour));
    sequence = "\x1b[38;2;" + std::to_string(rgb.red8()) + ';' + std::to_string(rgb.green8()) + ';' +
               std::to_string(rgb.blue8()) + 'm';
  } else {
    const int dos = colour & 15;  // 16-31 are the blinking forms
    const int base = kAnsiForDos[static_cast<std::size_t>(dos & 7)];
    sequence = "\x1b[" + std::to_string(dos >= 8 ? 90 + base : 30 + base) + 'm';
  }
  if (sequence != currentColour_) {
    pending_ += sequence;
    currentColour_ = sequence;
  }
}

void TerminalPresenter::textPrinted(const ScreenServices& screen, std::string_view text) {
  selectColour(screen);
  appendUtf8(pending_, text);
  if (pending_.size() > 8192) writeOut();
}

void TerminalPresenter::lineEnded(const ScreenServices&) { pending_ += "\r\n"; }

void TerminalPresenter::textErased(const ScreenServices&) { pending_ += "\b \b"; }

void TerminalPresenter::screenCleared(const ScreenServices&) { pending_ += "\x1b[2J\x1b[H"; }

void TerminalPresenter::modeChanged(const ScreenServices& screen) {
  // Every switch clears the screen and homes the cursor.
  screenCleared(screen);
}

void TerminalPresenter::bell() { pending_ += '\a'; }

void TerminalPresenter::flush(const ScreenServices&) { writeOut(); }

void TerminalPresenter::writeOut() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

}  // namespace tesselor
