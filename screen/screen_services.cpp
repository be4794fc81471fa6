#include "screen/screen_services.h"

#include <algorithm>

#include "platform/numbered_error.h"
#include "screen/standard_palettes.h"

namespace tesselor {

ScreenServices::ScreenServices(Presenter& presenter, KeySource& keys, bool hasGraphics)
    : presenter_(presenter), keys_(keys), hasGraphics_(hasGraphics), mode_(*findDisplayMode(0)) {
  cells_.assign(static_cast<std::size_t>(mode_.textColumns) * static_cast<std::size_t>(mode_.textRows), TextCell{});
  loadStandardPalette(0, palette_);
}

void ScreenServices::illegal() { throw NumberedError(errorcode::IllegalFunctionCall); }

void ScreenServices::setDisplayMode(int mode) {
  std::optional<DisplayMode> wanted = findDisplayMode(mode);
  if (!wanted || (wanted->graphics && !hasGraphics_)) illegal();
  if (wanted->number == mode_.number) return;
  mode_ = *wanted;
  pixels_ = ZeroPages(static_cast<std::size_t>(mode_.width) * static_cast<std::size_t>(mode_.height), kScratchBefore,
                      kScratchAfter);
  cells_.assign(static_cast<std::size_t>(mode_.textColumns) * static_cast<std::size_t>(mode_.textRows), TextCell{});
  topRow_ = 0;
  loadStandardPalette(mode_.number, palette_);
  textColour_ = mode_.textColour;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  ++pixelGeneration_;
  presenter_.modeChanged(*this);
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
  for (char c : text) putCharacter(static_cast<std::uint8_t>(c));
  if (!text.empty()) presenter_.textPrinted(*this, text);
  if (lineEnd == LineEnd::Yes) {
    newLine();
    presenter_.lineEnded(*this);
  }
  if (!text.empty()) notifyChanged();
}

void ScreenServices::putCharacter(std::uint8_t character) {
  if (cursorColumn_ > mode_.textColumns) newLine();
  TextCell& target = cells_[cellIndex(cursorRow_, cursorColumn_)];
  target.character = character;
  target.colour = static_cast<std::uint8_t>(textColour_);
  ++cursorColumn_;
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
  const auto first = cells_.begin() + static_cast<std::ptrdiff_t>(cellIndex(1, 1));
  std::fill(first, first + mode_.textColumns, TextCell{});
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
  // The line is written into the text grid from where the prompt ended; a
  // scroll while it grows moves its start up.
  class Echo : public LineEcho {
   public:
    explicit Echo(ScreenServices& screen) : screen_(screen), row_(screen.cursorRow_), column_(screen.cursorColumn_) {}
    void typed(char character) override {
      screen_.printText(std::string_view(&character, 1), LineEnd::No);
      ++length_;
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
          s.putCharacter(static_cast<std::uint8_t>(line[i]));
        } else {
          s.textColour_ = 0;
          s.putCharacter(' ');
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

void ScreenServices::beep() { presenter_.bell(); }

void ScreenServices::clearScreen() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(cells_.begin(), cells_.end(), TextCell{});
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

void ScreenServices::skipQuietPolls(std::uint64_t count) {
  reportPixels();
  keys_.skipQuietPolls(count);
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
  if (mode_.number == 12) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i] > 15 ? 15 : from[i];
  } else if (mode_.number == 11 || mode_.number == 2) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i] != 0 ? 1 : 0;
  } else {
    std::copy(from, from + count, to);
  }
  ++pixelGeneration_;
}

void ScreenServices::notifyChanged() { presenter_.contentChanged(*this); }

}  // namespace tesselor
