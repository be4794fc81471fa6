#pragma once
// The presenter for a standard output that is a terminal.
//
// Text mode: text streams out as it is printed, in the 16 DOS colours on the
// DOS black (their own 24-bit values when the terminal has true colour, the
// nearest of xterm's 256 otherwise, no colour escapes at all when NO_COLOR is
// set); clearing clears, the bell rings (once for bells close together). The
// normal screen is used, so the closing banner stays in the scroll-back; a
// run's end adds one summary line and a small preview of the icons there.
//
// Graphics modes: the alternate screen, cursor hidden, and the whole virtual
// screen drawn as frames scaled to the window (redrawn when its size changes
// or the program continues after a stop): in character cells (see
// ScreenFrameComposer; text in a panel beside or below the picture, the two
// colours the matcher compares as labelled swatches, its keys in status
// lines), only the cells that changed sent;
// or, when the terminal speaks sixel or kitty graphics and no text is on the
// screen, in pixels through libchafa. Cell frames come at most one every 33 ms
// (and never more than a tenth of the time), except that a wait for a key
// shows the latest state at once. A pixel frame is sent only where it stays
// on screen long enough to be seen: during a decode that has lasted half a
// second, then at most every quarter second, or before a wait for a key.
// The end of a decode sends no frame of either kind: the next screen (the
// closing banner) follows within milliseconds. At a run's end the summary
// is written before the preview is rendered.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/presenter.h"
#include "screen/terminal/cell_frame.h"
#include "screen/terminal/line_echo.h"
#include "screen/terminal/screen_frame.h"
#include "screen/terminal/terminal_capabilities.h"

namespace tesselor {

class TerminalPresenter : public Presenter {
 public:
  TerminalPresenter(int fd, TerminalCapabilities capabilities);
  ~TerminalPresenter() override;
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  void textPrinted(const ScreenServices& screen, std::string_view text) override;
  void lineEnded(const ScreenServices& screen) override;
  void lineEdited(const ScreenServices& screen, const LineEdit& edit) override;
  void screenCleared(const ScreenServices& screen) override;
  void modeChanged(const ScreenServices& screen) override;
  void bell() override;
  void contentChanged(const ScreenServices& screen) override;
  void flush(const ScreenServices& screen) override;
  void aboutToWait(const ScreenServices& screen) override;
  void coloursCompared(const ScreenServices& screen, const SwatchPair& comparison) override;
  void runEnded(const ScreenServices& screen, const ClosingReport& report) override;
  bool showsRunSummary() const override { return true; }

  // Frames drawn so far (for measurements and tests).
  int framesDrawn() const { return framesDrawn_; }
  // The status lines of the graphics frame for the screen as it stands.
  std::vector<std::string> statusLines(const ScreenServices& screen) const;

 private:
  void selectColour(const ScreenServices& screen);
  void drawFrame(const ScreenServices& screen);
  void drawPacedFrame(const ScreenServices& screen);
  bool pixelFramesWanted(const ScreenServices& screen) const;
  TerminalSize terminalSize() const;
  void leaveGraphics();
  // After a new window size or a stop: the terminal's content is unknown.
  void forgetShownFrame();
  // After a stop in text mode: the line the cursor is on, printed again.
  void reprintCurrentLine(const ScreenServices& screen);
  void updateXtermIndices(const ScreenServices& screen);
  // The comparison with its labels as this terminal shows it: where the two
  // colours differ but come out as one terminal colour, both labels say so.
  SwatchPair comparisonAsShown(const ScreenServices& screen) const;
  void writeOut();

  int fd_;
  TerminalCapabilities capabilities_;
  std::string pending_;
  std::string currentColour_;
  std::chrono::steady_clock::time_point lastBell_{};

  bool graphicsShown_ = false;
  bool dirty_ = false;
  bool waitFollows_ = false;  // inside aboutToWait
  unsigned changeCalls_ = 0;
  std::chrono::steady_clock::time_point nextFrameAt_{};
  std::chrono::steady_clock::time_point modeShownAt_{};
  ScreenFrameComposer composer_;
  CellFrame shown_;
  CellFrame next_;
  bool shownValid_ = false;
  bool pixelFrameShown_ = false;
  std::array<std::int32_t, 256> pixelFramePalette_{};
  TerminalSize lastSize_{};
  int framesDrawn_ = 0;
  std::uint64_t drawnGeneration_ = ~std::uint64_t{0};  // the pixels' generation last drawn
  std::optional<SwatchPair> comparison_;
  // In 256 colours: the indices that keep the palette's colours apart.
  XtermIndices xtermIndices_;
  std::vector<std::uint32_t> xtermIndicesFor_;
  // The line being typed in text mode.
  LineEchoView echo_;
};

}  // namespace tesselor
