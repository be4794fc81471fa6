#pragma once
// The line being typed at a terminal, with the usual editing keys: Backspace
// and Delete, Left and Right, Home and End (also Ctrl-A and Ctrl-E), Ctrl-U
// (erase to the line's start), Ctrl-K (erase to its end) and Ctrl-W (erase
// the word before the cursor). Keys come as TerminalKeys gives them: one
// character, or character 0 and a PC scan code. Other control characters and
// extended keys are passed over; a character typed at the longest line
// (kLongestInputLine) is dropped.

#include <cstddef>
#include <string>

namespace tesselor {

class LineEditor {
 public:
  // Applies one key; true when the line or the cursor changed.
  bool apply(const std::string& key);
  const std::string& text() const { return text_; }
  // Where the cursor stands: before character `cursor()` (from 0).
  std::size_t cursor() const { return cursor_; }

 private:
  std::string text_;
  std::size_t cursor_ = 0;
};

}  // namespace tesselor
