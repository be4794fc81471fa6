#include "screen/screen_services.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/numbered_error.h"
#include "screen/line_limit.h"
#include "screen/standard_palettes.h"

namespace tesselor {

ScreenServices::ScreenServices(Presenter& presenter, KeySource& keys, Adapter adapter)
    : presenter_(presenter), keys_(keys), hasGraphics_(adapter == Adapter::Vga), mode_(*findDisplayMode(0)) {
  clearCells();
  loadStandardPalette(mode_, palette_);
}

void ScreenServices::illegal() { throw NumberedError(errorcode::IllegalFunctionCall); }

void ScreenServices::setDisplayMode(int mode) {
  std::optional<DisplayMode> wanted = findDisplayMode(mode);
  if (!wanted || (wanted->graphics && !hasGraphics_)) illegal();
  if (wanted->number == mode_.number) return;
  mode_ = *wanted;
  pixels_ = ZeroPages(static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.height));
  clearCells();
  topRow_ = 0;
  loadStandardPalette(mode_, palette_);
  textColour_ = mode_.textColour;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++pixelGeneration_;
  presenter_.modeChanged(*this);
}

void ScreenServices::clearCells() {
  const std::size_t count = static_cast<std::size_t>(mode_.textColumns) * static_cast<std::size_t>(mode_.textRows);
  characters_.assign(count, ' ');
  colours_.assign(count, 0);
}

void ScreenServices::checkColour(int colour) const {
  if (colour < 0 || colour >= mode_.colours) illegal();
}

void ScreenServices::setTextColour(int colour) {
  checkColour(colour);
  textColour_ = colour;
}

void ScreenServices::printText(std::string_view text, LineEnd lineEnd) {
  // A text too long for the rest of the line starts on a new one, as long as
  // it fits on a line at all.
  const int remaining = mode_.textColumns - cursorColumn_ + 1;
  if (static_cast<int>(text.size()) > remaining && cursorColumn_ > 1) newLine();
  putCharacters(text);
  if (!text.empty()) presenter_.textPrinted(*this, text);
  if (lineEnd == LineEnd::Yes) {
    newLine();
    presenter_.lineEnded(*this);
  }
  if (!text.empty()) notifyChanged();
}

void ScreenServices::putCharacters(std::string_view text) {
  // A row's worth at a time; a character past the last column starts a line.
  const auto colour = static_cast<std::uint8_t>(textColour_);
  while (!text.empty()) {
    if (cursorColumn_ > mode_.textColumns) newLine();
    const auto room = static_cast<std::size_t>(mode_.textColumns - cursorColumn_ + 1);
    const std::size_t count = std::min(room, text.size());
    const std::size_t at = cellIndex(cursorRow_, cursorColumn_);
    std::memcpy(characters_.data() + at, text.data(), count);
    std::memset(colours_.data() + at, colour, count);
    cursorColumn_ += static_cast<int>(count);
    text.remove_prefix(count);
  }
}

void ScreenServices::newLine() {
  cursorColumn_ = 1;
  if (cursorRow_ == mode_.textRows) {
    scrollUp();
  } else {
    ++cursorRow_;
  }
}

void ScreenServices::scrollUp() {
  // The first row, cleared, becomes the last.
  const std::size_t first = cellIndex(1, 1);
  std::memset(characters_.data() + first, ' ', static_cast<std::size_t>(mode_.textColumns));
  std::memset(colours_.data() + first, 0, static_cast<std::size_t>(mode_.textColumns));
  topRow_ = topRow_ + 1 == mode_.textRows ? 0 : topRow_ + 1;
  if (mode_.graphics) {
    // Graphics modes scroll the picture by one text row as well.
    const std::size_t rowBytes =
        static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.height / mode_.textRows);
    std::move(pixels_.begin() + static_cast<std::ptrdiff_t>(rowBytes), pixels_.end(), pixels_.begin());
    std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(rowBytes), pixels_.end(), 0);
    ++pixelGeneration_;
  }
}

void ScreenServices::printNumber(std::int64_t value) {
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  printText(text, LineEnd::Yes);
}

std::string ScreenServices::inputLine(std::string_view prompt) {
  // The key source shows the prompt (refresh) before it waits for a key, so
  // that lines typed ahead do not cost a write each.
  printText(prompt, LineEnd::No);
  return readEchoedLine();
}

std::string ScreenServices::readEchoedLine() {
  // The line is written into the text grid from where the prompt ended; a
  // scroll while it grows moves its start up.
  class Echo : public LineEcho {
   public:
    explicit Echo(ScreenServices& screen) : screen_(screen), row_(screen.cursorRow_), column_(screen.cursorColumn_) {}
    void typed(std::string_view characters) override {
      // As each character alone would print: at the cursor, wrapping.
      screen_.putCharacters(characters);
      screen_.presenter_.textPrinted(screen_, characters);
      screen_.notifyChanged();
      length_ += characters.size();
    }
    void edited(std::string_view line, std::size_t cursor) override {
      ScreenServices& s = screen_;
      s.cursorRow_ = row_;
      s.cursorColumn_ = column_;
      const int colour = s.textColour_;
      const std::size_t cells = std::max(line.size(), length_);
      for (std::size_t i = 0; i < cells; ++i) {
        if (s.cursorColumn_ > s.mode_.textColumns && s.cursorRow_ == s.mode_.textRows && row_ > 1) --row_;
        if (i < line.size()) {
          s.putCharacters(line.substr(i, 1));
        } else {
          s.textColour_ = 0;
          s.putCharacters(" ");
          s.textColour_ = colour;
        }
      }
      // The cursor before character `cursor` of the line.
      const std::size_t offset = static_cast<std::size_t>(column_ - 1) + cursor;
      const auto columns = static_cast<std::size_t>(s.mode_.textColumns);
      s.cursorRow_ = std::min(row_ + static_cast<int>(offset / columns), s.mode_.textRows);
      s.cursorColumn_ = static_cast<int>(offset % columns) + 1;
      if (s.cursorRow_ == s.mode_.textRows && offset / columns > static_cast<std::size_t>(s.mode_.textRows - row_)) {
        s.cursorColumn_ = s.mode_.textColumns + 1;  // past the last cell: the next character starts a line
      }
      const LineEdit edit{row_, column_, line, cursor, length_};
      length_ = line.size();
      lineEndOffset_ = static_cast<std::size_t>(column_ - 1) + line.size();
      s.presenter_.lineEdited(s, edit);
      s.notifyChanged();
      s.flush();
    }
    void refresh() override { screen_.presenter_.aboutToWait(screen_); }
    // Puts the cursor after the line's last character, where its end goes.
    void moveToEnd() {
      if (lineEndOffset_ == 0) return;
      const auto columns = static_cast<std::size_t>(screen_.mode_.textColumns);
      screen_.cursorRow_ = std::min(row_ + static_cast<int>((lineEndOffset_ - 1) / columns), screen_.mode_.textRows);
      screen_.cursorColumn_ = static_cast<int>((lineEndOffset_ - 1) % columns) + 2;
    }

   private:
    ScreenServices& screen_;
    int row_, column_;
    std::size_t length_ = 0;
    std::size_t lineEndOffset_ = 0;  // set once the line is edited
  } echo(*this);
  std::string line = keys_.readLine(echo);
  echo.moveToEnd();
  newLine();
  presenter_.lineEnded(*this);
  return line;
}

std::string ScreenServices::inputLineUntil(std::string_view prompt, std::string_view refusal,
                                           bool (*accepted)(std::string_view)) {
  printText(prompt, LineEnd::No);
  // In bulk, the refusal and the prompt each start a line and fit on it, as
  // they do one line at a time, and byte 10 is a line end: neither may
  // hold one (printed, it is a character).
  const auto columns = static_cast<std::size_t>(mode_.textColumns);
  const bool inBulk = refusal.size() <= columns && prompt.size() <= columns &&
                      refusal.find('\n') == std::string_view::npos && prompt.find('\n') == std::string_view::npos;
  std::string afterRefused = "\n";
  afterRefused.append(refusal).append("\n").append(prompt);
  // What the lines print, gathered in a block and printed when it is full.
  constexpr std::size_t kBlock = 65536;
  std::string block(kBlock + kLongestInputLine + 1 + afterRefused.size(), '\0');
  std::size_t used = 0;
  const auto add = [&](std::string_view text) {
    std::memcpy(block.data() + used, text.data(), text.size());
    used += text.size();
  };
  const auto printBlock = [&] {
    if (used > 0) printLines(std::string_view(block.data(), used));
    used = 0;
  };
  while (true) {
    while (inBulk) {
      const std::optional<std::string_view> waiting = keys_.waitingLine();
      if (!waiting) break;
      add(*waiting);
      if (accepted(*waiting)) {
        std::string line(*waiting);
        add("\n");
        printBlock();
        return line;
      }
      add(afterRefused);
      if (used >= kBlock) printBlock();
    }
    printBlock();
    std::string line = readEchoedLine();
    if (accepted(line)) return line;
    printText(refusal, LineEnd::Yes);
    printText(prompt, LineEnd::No);
  }
}

void ScreenServices::printLines(std::string_view lines) {
  const std::string_view all = lines;
  if (!mode_.graphics) {
    // Rows that scroll out of the grid need not be written. Once the text
    // holds twice the grid's rows of line ends, every row the grid keeps is
    // one scrolled in, blank, and written by the text after the last
    // textRows line ends alone: that part is written on a blank grid instead.
    // (Graphics modes scroll the picture too, so they take every line.)
    const auto rows = static_cast<std::size_t>(mode_.textRows);
    std::size_t found = 0;
    std::size_t cut = std::string_view::npos;
    for (std::size_t end = lines.size(); found < 2 * rows;) {
      const std::size_t at = end == 0 ? std::string_view::npos : lines.rfind('\n', end - 1);
      if (at == std::string_view::npos) break;
      if (++found == rows) cut = at + 1;
      end = at;
    }
    if (found == 2 * rows) {
      clearCells();
      topRow_ = 0;
      cursorRow_ = 1;
      cursorColumn_ = 1;
      lines.remove_prefix(cut);
    }
  }
  while (true) {
    const std::size_t end = lines.find('\n');
    putCharacters(lines.substr(0, end));
    if (end == std::string_view::npos) break;
    newLine();
    lines.remove_prefix(end + 1);
  }
  presenter_.linesPrinted(*this, all);
  notifyChanged();
}

void ScreenServices::beep() { presenter_.bell(); }

void ScreenServices::clearScreen() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  clearCells();
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++pixelGeneration_;
  presenter_.screenCleared(*this);
}

void ScreenServices::moveCursor(int row, int column) {
  if (row < 1 || row > mode_.textRows || column < 1 || column > mode_.textColumns) illegal();
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenServices::loadPalette(std::span<const std::int32_t> table) {
  const std::size_t count = std::min<std::size_t>(table.size(), static_cast<std::size_t>(std::min(mode_.colours, 256)));
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i] != -1 && !isPaletteColourValue(table[i])) illegal();
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (table[i] != -1) palette_[i] = table[i];
  }
  notifyChanged();
}

void ScreenServices::setPaletteEntry(int colour, std::int32_t value) {
  if (colour < 0 || colour >= std::min(mode_.colours, 256) || !isPaletteColourValue(value)) illegal();
  palette_[static_cast<std::size_t>(colour)] = value;
  notifyChanged();
}

void ScreenServices::reportPixels() {
  if (pixelGeneration_ == reportedGeneration_) return;
  reportedGeneration_ = pixelGeneration_;
  presenter_.contentChanged(*this);
}

std::string ScreenServices::pollKey() {
  reportPixels();
  return keys_.pollKey();
}

void ScreenServices::waitForKey() {
  presenter_.aboutToWait(*this);
  keys_.waitForKey();
}

void ScreenServices::fillBox(int x1, int y1, int x2, int y2, int colour) {
  if (!mode_.graphics || colour < 0 || colour > 255) illegal();
  const int left = std::max(std::min(x1, x2), 0);
  const int right = std::min(std::max(x1, x2), mode_.width - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), mode_.height - 1);
  const std::uint8_t drawn = drawnColour(colour);
  for (int y = top; y <= bottom; ++y) {
    std::uint8_t* row = pixels_.data() + pixelIndex(0, y);
    if (left <= right) std::fill(row + left, row + right + 1, drawn);
  }
  ++pixelGeneration_;
  notifyChanged();
}

void ScreenServices::setPixelRun(int x, int y, std::span<const std::uint8_t> colours) {
  if (!mode_.graphics) illegal();
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(mode_.height)) return;
  const std::int64_t first = std::max<std::int64_t>(x, 0);
  const std::int64_t last =
      std::min<std::int64_t>(static_cast<std::int64_t>(x) + static_cast<std::int64_t>(colours.size()), mode_.width);
  if (first >= last) return;
  const std::uint8_t* from = colours.data() + (first - x);
  const std::size_t count = static_cast<std::size_t>(last - first);
  std::uint8_t* to = pixels_.data() + pixelIndex(0, y) + static_cast<std::size_t>(first);
  if (mode_.colours < 256) {
    // The mode's colour rule (DisplayMode::drawn), a run at a time.
    const auto highest = static_cast<std::uint8_t>(mode_.colours - 1);
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i] > highest ? highest : from[i];
  } else {
    std::copy(from, from + count, to);
  }
  ++pixelGeneration_;
}

void ScreenServices::notifyChanged() { presenter_.contentChanged(*this); }

}  // namespace tesselor
