/*
 * Applies one key at a time to a line of text and its cursor. Two-character keys starting with
 * character 0 are looked up by scan code, single characters are editing controls or text, and keys
 * of other lengths change nothing. Each branch keeps the cursor between 0 and the text's length,
 * which the erase and insert calls rely on.
 */
#include "screen/terminal/line_editor.h"

#include "screen/line_limit.h"

namespace tesselor {
namespace {

constexpr char kCtrlA = 1, kCtrlE = 5, kCtrlK = 11, kCtrlU = 21, kCtrlW = 23;
// Backspace sends one or the other, by the terminal.
constexpr char kBackspace = 8, kRubout = 127;
constexpr char kScanLeft = 75, kScanRight = 77, kScanHome = 71, kScanEnd = 79, kScanDelete = 83;

}  // namespace

bool LineEditor::apply(const std::string& key) {
  const std::size_t oldCursor = cursor_;
  const std::string oldText = text_;
  if (key.size() == 2 && key[0] == '\0') {
    switch (key[1]) {
      case kScanLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case kScanRight:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case kScanHome: cursor_ = 0; break;
      case kScanEnd: cursor_ = text_.size(); break;
      case kScanDelete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      default: break;
    }
  } else if (key.size() == 1) {
    const char c = key[0];
    if (c == kBackspace || c == kRubout) {
      if (cursor_ > 0) text_.erase(--cursor_, 1);
    } else if (c == kCtrlU) {
      text_.erase(0, cursor_);
      cursor_ = 0;
    } else if (c == kCtrlK) {
      text_.erase(cursor_);
    } else if (c == kCtrlW) {
      // The blanks before the cursor, then the word before them.
      std::size_t start = cursor_;
      while (start > 0 && text_[start - 1] == ' ') --start;
      while (start > 0 && text_[start - 1] != ' ') --start;
      // With "ab cd " and the cursor at 6, start goes to 5, then 3, leaving "ab ".
      text_.erase(start, cursor_ - start);
      cursor_ = start;
    } else if (c == kCtrlA) {
      cursor_ = 0;
    } else if (c == kCtrlE) {
      cursor_ = text_.size();
    } else if (static_cast<unsigned char>(c) >= 32 && text_.size() < kLongestInputLine) {
      // The unsigned test above lets bytes from 128 up through where char is signed.
      text_.insert(cursor_++, 1, c);
    }
  }
  return cursor_ != oldCursor || text_ != oldText;
}

}  // namespace tesselor
