#pragma once
// The presenter for a standard output that is a terminal: text in the 16 DOS
// colours through ANSI escapes (none when NO_COLOR is set; in a graphics mode
// text shows in its palette colour), clearing clears, the bell rings.

#include <string>

#include "screen/presenter.h"

namespace tesselor {

class TerminalPresenter : public Presenter {
 public:
  TerminalPresenter(int fd, bool useColour) : fd_(fd), useColour_(useColour) {}
  ~TerminalPresenter() override;

  void textPrinted(const ScreenServices& screen, std::string_view text) override;
  void lineEnded(const ScreenServices& screen) override;
  void textErased(const ScreenServices& screen) override;
  void screenCleared(const ScreenServices& screen) override;
  void modeChanged(const ScreenServices& screen) override;
  void bell() override;
  void contentChanged(const ScreenServices&) override {}
  void flush(const ScreenServices& screen) override;

 private:
  void selectColour(const ScreenServices& screen);
  void writeOut();

  int fd_;
  bool useColour_;
  std::string pending_;
  std::string currentColour_;
};

}  // namespace tesselor
