#include "screen/terminal/terminal_presenter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "screen/code_page_437.h"
#include "screen/console_output.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"
#include "screen/standard_palettes.h"
#include "screen/terminal/chafa_picture.h"
#include "screen/terminal/terminal_session.h"

namespace tesselor {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
// Only every so many change reports read the clock: the decoder reports one
// per code.
constexpr unsigned kChangeCallsPerClockLook = 16;

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

std::array<std::int32_t, 256> paletteOf(const ScreenServices& screen) {
  std::array<std::int32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = screen.paletteEntry(i);
  return palette;
}

}  // namespace

TerminalPresenter::TerminalPresenter(int fd, TerminalCapabilities capabilities)
    : fd_(fd), capabilities_(capabilities) {}

TerminalPresenter::~TerminalPresenter() {
  if (graphicsShown_) {
    leaveGraphics();
  } else if (capabilities_.colours != ColourDepth::None && !currentColour_.empty()) {
    pending_ += "\x1b[0m";
  }
  writeOut();
}

void TerminalPresenter::selectColour(const ScreenServices& screen) {
  if (capabilities_.colours == ColourDepth::None) return;
  // Text mode colours 16-31 are the blinking forms of 0-15.
  const int colour = screen.textColour() & 15;
  std::string sequence;
  appendColour(sequence, rgbOf(kDosColours[static_cast<std::size_t>(colour)]), false, capabilities_.colours);
  if (sequence != currentColour_) {
    pending_ += sequence;
    currentColour_ = sequence;
  }
}

void TerminalPresenter::textPrinted(const ScreenServices& screen, std::string_view text) {
  if (graphicsShown_) {
    dirty_ = true;  // graphics modes show text through the frame
    return;
  }
  selectColour(screen);
  appendUtf8(pending_, text);
  if (pending_.size() > 8192) writeOut();
}

void TerminalPresenter::lineEnded(const ScreenServices&) {
  if (editing_ && !graphicsShown_) {
    // From the cursor, wherever the edits left it, to the line's end.
    if (editEndRow_ > editRow_) {
      for (int k = editRow_; k < editEndRow_; ++k) pending_ += "\r\n";
    } else if (editEndRow_ < editRow_) {
      pending_ += "\x1b[" + std::to_string(editRow_ - editEndRow_) + 'A';
    }
    pending_ += "\x1b[" + std::to_string(editEndColumn_ + 1) + 'G';
  }
  editing_ = false;
  editRow_ = 0;
  if (!graphicsShown_) pending_ += "\r\n";
}

void TerminalPresenter::lineEdited(const ScreenServices& screen, const LineEdit& edit) {
  if (graphicsShown_) {
    dirty_ = true;  // the frame shows the text grid
    return;
  }
  // The terminal's cursor is moved relative to where it stands, so the line
  // may start anywhere and wrap over several rows of the window.
  const int width = std::max(1, terminalSize().columns);
  const int start = edit.column - 1;
  // Back to the line's start.
  if (editRow_ > 0) pending_ += "\x1b[" + std::to_string(editRow_) + 'A';
  pending_ += "\x1b[" + std::to_string(start % width + 1) + 'G';
  int row = 0, column = start % width;
  bool pendingWrap = false;
  selectColour(screen);
  const std::size_t cells = std::max(edit.text.size(), edit.lengthBefore);
  std::string glyphs;
  for (std::size_t i = 0; i < cells; ++i) {
    if (pendingWrap) {
      ++row;
      column = 0;
      pendingWrap = false;
    }
    if (i < edit.text.size()) {
      appendUtf8(glyphs, edit.text.substr(i, 1));
    } else {
      glyphs += ' ';
    }
    if (column == width - 1) {
      pendingWrap = true;
    } else {
      ++column;
    }
  }
  pending_ += glyphs;
  // Then to the cursor.
  const int target = start % width + static_cast<int>(edit.cursor);
  const int targetRow = target / width, targetColumn = target % width;
  if (pendingWrap) column = width - 1;
  if (targetRow > row) {
    for (int k = row; k < targetRow; ++k) pending_ += "\r\n";
  } else if (targetRow < row) {
    pending_ += "\x1b[" + std::to_string(row - targetRow) + 'A';
  }
  pending_ += "\x1b[" + std::to_string(targetColumn + 1) + 'G';
  editRow_ = targetRow;
  // Where the line ends, for its line end.
  const int end = start % width + static_cast<int>(edit.text.size());
  editEndRow_ = end > 0 && end % width == 0 ? end / width - 1 : end / width;
  editEndColumn_ = end > 0 && end % width == 0 ? width : end % width;
  editing_ = true;
}

void TerminalPresenter::screenCleared(const ScreenServices&) {
  if (graphicsShown_) {
    dirty_ = true;
  } else {
    pending_ += "\x1b[2J\x1b[H";
  }
}

void TerminalPresenter::modeChanged(const ScreenServices& screen) {
  if (screen.mode().graphics) {
    if (!graphicsShown_) {
      terminal_session::noteAlternateScreen(fd_, true);
      terminal_session::watchWindowSize();
      pending_ += "\x1b[?1049h\x1b[?25l";
      graphicsShown_ = true;
    }
    pending_ += "\x1b[0m\x1b[2J";
    currentColour_.clear();
    shownValid_ = false;
    pixelFrameShown_ = false;
    composer_.invalidate();
    dirty_ = true;
    nextFrameAt_ = {};
    return;
  }
  if (graphicsShown_) leaveGraphics();
  // Every switch clears the screen and homes the cursor.
  screenCleared(screen);
}

void TerminalPresenter::leaveGraphics() {
  pending_ += "\x1b[0m\x1b[?25h\x1b[?1049l";
  writeOut();
  terminal_session::noteAlternateScreen(fd_, false);
  graphicsShown_ = false;
  currentColour_.clear();
}

void TerminalPresenter::forgetShownFrame() {
  // A size never seen makes the next frame clear the terminal and send
  // every cell.
  lastSize_ = TerminalSize{0, 0, 0, 0};
  dirty_ = true;
}

void TerminalPresenter::bell() { pending_ += '\a'; }

void TerminalPresenter::contentChanged(const ScreenServices& screen) {
  if (!graphicsShown_) return;
  dirty_ = true;
  if (++changeCalls_ % kChangeCallsPerClockLook != 0) return;
  if (std::chrono::steady_clock::now() < nextFrameAt_) return;
  if (terminal_session::takeRedrawRequest()) forgetShownFrame();
  drawPacedFrame(screen);
}

void TerminalPresenter::drawPacedFrame(const ScreenServices& screen) {
  // The cost counts the writing too: a terminal slow to take the bytes gets
  // fewer frames, so drawing never takes more than a tenth of the time.
  const auto started = std::chrono::steady_clock::now();
  drawFrame(screen);
  writeOut();
  const auto finished = std::chrono::steady_clock::now();
  nextFrameAt_ = finished + std::max<std::chrono::steady_clock::duration>(kFrameInterval, 9 * (finished - started));
}

void TerminalPresenter::flush(const ScreenServices& screen) {
  if (graphicsShown_ && screen.mode().graphics) {
    if (terminal_session::takeRedrawRequest()) forgetShownFrame();
    if (dirty_) drawPacedFrame(screen);
  }
  writeOut();
}

TerminalSize TerminalPresenter::terminalSize() const {
  TerminalSize size;
  winsize window{};
  if (::ioctl(fd_, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
      size.cellWidthPixels = window.ws_xpixel / window.ws_col;
      size.cellHeightPixels = window.ws_ypixel / window.ws_row;
    }
  }
  return size;
}

void TerminalPresenter::drawFrame(const ScreenServices& screen) {
  const TerminalSize size = terminalSize();
  const bool resized = size.columns != lastSize_.columns || size.rows != lastSize_.rows ||
                       size.cellWidthPixels != lastSize_.cellWidthPixels ||
                       size.cellHeightPixels != lastSize_.cellHeightPixels;
  if (resized) {
    pending_ += "\x1b[0m\x1b[2J";
    shownValid_ = false;
    pixelFrameShown_ = false;
    lastSize_ = size;
  }
  const bool pixelsChanged = screen.pixelGeneration() != drawnGeneration_;
  drawnGeneration_ = screen.pixelGeneration();
  // Without libchafa the picture is drawn in cells as well.
  const bool usePixels = capabilities_.pixels != PixelProtocol::None && capabilities_.colours != ColourDepth::None &&
                         !hasText(screen) && chafaPicturesAvailable();
  if (usePixels) {
    const auto palette = paletteOf(screen);
    if (pixelsChanged || !pixelFrameShown_ || palette != pixelFramePalette_) {
      // One row stays free below the picture, so that it never scrolls.
      const FrameArea area = frameAreaFor(size, 1);
      ChafaTarget target{area.columns,         area.rows,
                         size.cellWidthPixels, size.cellHeightPixels,
                         capabilities_.pixels, capabilities_.colours};
      pending_ += "\x1b[" + std::to_string(area.top + 1) + ';' + std::to_string(area.left + 1) + 'H';
      pending_ += chafaPicture(screenImage(screen), target);
      pixelFrameShown_ = true;
      pixelFramePalette_ = palette;
      shownValid_ = false;
    }
  } else {
    if (pixelFrameShown_) {
      pending_ += "\x1b[0m\x1b[2J";
      pixelFrameShown_ = false;
      shownValid_ = false;
    }
    composer_.compose(screen, size, frameAreaFor(size), capabilities_.colours, pixelsChanged, next_);
    if (!shownValid_) shown_ = CellFrame();
    appendFrameDifference(pending_, shown_, next_, capabilities_.colours);
    std::swap(shown_, next_);
    shownValid_ = true;
  }
  dirty_ = false;
  ++framesDrawn_;
}

void TerminalPresenter::writeOut() {
  writeToConsole(fd_, pending_);
  pending_.clear();
}

}  // namespace tesselor
