#pragma once
// A presenter renders the screen model for the user. The model is the truth:
// a presenter keeps no state the model lacks, and is told what happened so it
// can render it (a transcript line, a terminal frame).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/display_items.h"

namespace tesselor {

class ScreenServices;

// A line being typed, after an edit: where it starts in the text grid (row
// and column from 1), what it reads, where the cursor stands in it (before
// character `cursor`, from 0) and how long it was before the edit.
struct LineEdit {
  int row = 1;
  int column = 1;
  std::string_view text;
  std::size_t cursor = 0;
  std::size_t lengthBefore = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Text printed at the cursor, in code page 437, in the text colour in force.
  virtual void textPrinted(const ScreenServices& screen, std::string_view text) = 0;
  // A line end the program printed (not a wrap of a long line).
  virtual void lineEnded(const ScreenServices& screen) = 0;
  // Lines printed at once, in one colour, after the model took them all:
  // each byte 10 is a line end, the rest text as textPrinted has it.
  virtual void linesPrinted(const ScreenServices& screen, std::string_view lines);
  // A line being typed was edited (the model holds it already); the line's
  // end follows as lineEnded.
  virtual void lineEdited(const ScreenServices& screen, const LineEdit& edit) = 0;
  virtual void screenCleared(const ScreenServices& screen) = 0;
  virtual void modeChanged(const ScreenServices& screen) = 0;
  virtual void bell() = 0;
  // Pixels, palette or text changed; a presenter may redraw (at its own pace).
  virtual void contentChanged(const ScreenServices& screen) = 0;
  // The program is about to wait for the user, or to end: show everything.
  virtual void flush(const ScreenServices& screen) = 0;
  // The program is about to wait for a key: show everything, also what is
  // worth showing only to a user who has time to look.
  virtual void aboutToWait(const ScreenServices& screen) { flush(screen); }
  // Two swatches the user compares are on the screen (until the mode
  // changes): shown beside it, where the presenter can.
  virtual void coloursCompared(const ScreenServices&, const SwatchPair&) {}
  // The run has ended, its closing text printed: the report goes below it.
  virtual void runEnded(const ScreenServices&, const ClosingReport&) {}
  // Whether runEnded shows anything (so that the report is made only then).
  virtual bool showsRunSummary() const { return false; }
};

inline void Presenter::linesPrinted(const ScreenServices& screen, std::string_view lines) {
  while (true) {
    const std::size_t end = lines.find('\n');
    const std::string_view text = lines.substr(0, end);
    if (!text.empty()) textPrinted(screen, text);
    if (end == std::string_view::npos) return;
    lineEnded(screen);
    lines.remove_prefix(end + 1);
  }
}

// A presenter that shows nothing (tests, fuzzing).
class NullPresenter : public Presenter {
 public:
  void textPrinted(const ScreenServices&, std::string_view) override {}
  void lineEnded(const ScreenServices&) override {}
  void linesPrinted(const ScreenServices&, std::string_view) override {}
  void lineEdited(const ScreenServices&, const LineEdit&) override {}
  void screenCleared(const ScreenServices&) override {}
  void modeChanged(const ScreenServices&) override {}
  void bell() override {}
  void contentChanged(const ScreenServices&) override {}
  void flush(const ScreenServices&) override {}
};

}  // namespace tesselor
