#pragma once
// The echo of a line being typed in text mode, on the terminal's normal
// screen: where the line started in the window, where the terminal's cursor
// stands in it and where it ends. The cursor is moved relative to where it
// stands, so the line may start anywhere and wrap over several rows of the
// window. The view writes the escapes; the presenter selects the colour.

#include <string>

#include "screen/presenter.h"

namespace tesselor {

class LineEchoView {
 public:
  // Characters printed on the current line (not an edit).
  void printed(std::size_t characters) { columnsPrinted_ += static_cast<int>(characters); }
  // Appends the moves from the cursor, wherever the edits left it, to the
  // line's end; then the next line starts.
  void lineEnded(std::string& out);
  // The screen was cleared: the next text starts a line.
  void cleared() { columnsPrinted_ = 0; }
  // Appends the escapes that show the line as `edit` has it, in a window
  // `width` columns wide, the cursor left where the edit puts it.
  void edited(std::string& out, const LineEdit& edit, int width);
  // After a stop: the line was printed again from its prompt, `printed`
  // characters on its last row, below what the shell printed meanwhile.
  void reprinted(int printed, int rowsAbove);
  bool editing() const { return editing_; }
  // Where the line being edited starts in the text grid (from 1).
  int modelRow() const { return modelRow_; }

 private:
  int columnsPrinted_ = 0;  // characters printed since the last line end
  bool editing_ = false;
  int start_ = 0;     // the window column the line being edited starts at
  int modelRow_ = 1;  // where it starts in the text grid
  int modelColumn_ = 1;
  int row_ = 0;  // the window row of the cursor below the line's first
  int endRow_ = 0;
  int endColumn_ = 0;
};

}  // namespace tesselor
