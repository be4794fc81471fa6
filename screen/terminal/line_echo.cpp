#include "screen/terminal/line_echo.h"

#include <algorithm>

#include "screen/code_page_437.h"

namespace tesselor {

void LineEchoView::lineEnded(std::string& out) {
  if (editing_) {
    if (endRow_ > row_) {
      for (int k = row_; k < endRow_; ++k) out += "\r\n";
    } else if (endRow_ < row_) {
      out += "\x1b[" + std::to_string(row_ - endRow_) + 'A';
    }
    out += "\x1b[" + std::to_string(endColumn_ + 1) + 'G';
  }
  editing_ = false;
  row_ = 0;
  columnsPrinted_ = 0;
}

void LineEchoView::edited(std::string& out, const LineEdit& edit, int width) {
  width = std::max(1, width);
  // The line starts where the terminal's cursor stood at its first edit:
  // after what was printed since the last line end, wrapped at the window's
  // width (the screen's own grid may be narrower or wider).
  if (!editing_) {
    start_ = columnsPrinted_ % width;
    modelRow_ = edit.row;
    modelColumn_ = edit.column;
  }
  const int start = start_;
  // Back to the line's start.
  if (row_ > 0) out += "\x1b[" + std::to_string(row_) + 'A';
  out += "\x1b[" + std::to_string(start % width + 1) + 'G';
  int row = 0, column = start % width;
  bool pendingWrap = false;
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
  out += glyphs;
  // Then to the cursor.
  const int target = start % width + static_cast<int>(edit.cursor);
  const int targetRow = target / width, targetColumn = target % width;
  if (targetRow > row) {
    for (int k = row; k < targetRow; ++k) out += "\r\n";
  } else if (targetRow < row) {
    out += "\x1b[" + std::to_string(row - targetRow) + 'A';
  }
  out += "\x1b[" + std::to_string(targetColumn + 1) + 'G';
  row_ = targetRow;
  // Where the line ends, for its line end.
  const int end = start % width + static_cast<int>(edit.text.size());
  endRow_ = end > 0 && end % width == 0 ? end / width - 1 : end / width;
  endColumn_ = end > 0 && end % width == 0 ? width : end % width;
  editing_ = true;
}

void LineEchoView::reprinted(int printed, int rowsAbove) {
  columnsPrinted_ = printed;
  if (editing_) {
    start_ = modelColumn_ - 1;
    row_ = rowsAbove;
  }
}

}  // namespace tesselor
