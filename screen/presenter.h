#pragma once
// A presenter renders the screen model for the user. The model is the truth:
// a presenter keeps no state the model lacks, and is told what happened so it
// can render it (a transcript line, a terminal frame).

#include <string_view>

namespace tesselor {

class ScreenServices;

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Text printed at the cursor, in code page 437, in the text colour in force.
  virtual void textPrinted(const ScreenServices& screen, std::string_view text) = 0;
  // A line end the program printed (not a wrap of a long line).
  virtual void lineEnded(const ScreenServices& screen) = 0;
  // A typed character of a line being input was erased (Backspace).
  virtual void textErased(const ScreenServices& screen) = 0;
  virtual void screenCleared(const ScreenServices& screen) = 0;
  virtual void modeChanged(const ScreenServices& screen) = 0;
  virtual void bell() = 0;
  // Pixels, palette or text changed; a presenter may redraw (at its own pace).
  virtual void contentChanged(const ScreenServices& screen) = 0;
  // The program is about to wait for the user, or to end: show everything.
  virtual void flush(const ScreenServices& screen) = 0;
  // False only when the presenter never shows the pixel plane (the plain
  // transcript): pixels that no stage reads back may then be left undrawn.
  virtual bool showsPixels() const { return true; }
};

// A presenter that shows nothing (tests, fuzzing).
class NullPresenter : public Presenter {
 public:
  void textPrinted(const ScreenServices&, std::string_view) override {}
  void lineEnded(const ScreenServices&) override {}
  void textErased(const ScreenServices&) override {}
  void screenCleared(const ScreenServices&) override {}
  void modeChanged(const ScreenServices&) override {}
  void bell() override {}
  void contentChanged(const ScreenServices&) override {}
  void flush(const ScreenServices&) override {}
};

}  // namespace tesselor
