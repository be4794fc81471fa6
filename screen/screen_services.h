#pragma once
// ScreenServices: the programs' whole use of the display, keyboard and console,
// as a plain in-memory model of a VGA adapter. It holds the mode, the pixel
// plane, the 256-entry palette, the text grid, the cursor and the text colour;
// getPixel reads that model, so nothing here needs a terminal. A presenter
// renders the model; a key source supplies keys.
//
// A value an operation cannot take raises error 5 (Illegal function call).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "screen/display_modes.h"
#include "screen/key_source.h"
#include "screen/presenter.h"
#include "screen/zero_pages.h"

namespace tesselor {

enum class LineEnd { No, Yes };

// One cell of the text grid: a code page 437 character and its colour.
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t colour = 0;
};

class ScreenServices {
 public:
  // Starts in text mode 0. An adapter without graphics modes raises error 5
  // for a switch to one.
  ScreenServices(Presenter& presenter, KeySource& keys, Adapter adapter = Adapter::Vga);

  // Clears the screen, homes the cursor, loads the mode's standard palette
  // and sets its text colour; the mode already shown changes nothing.
  void setDisplayMode(int mode);
  void setTextColour(int colour);
  // Text at the cursor (code page 437 bytes); a text too long for the rest of
  // the line starts a new one; scrolls at the bottom of the text grid.
  void printText(std::string_view text, LineEnd lineEnd);
  // " 9 " or "-9 ", then a line end.
  void printNumber(std::int64_t value);
  // Prints the prompt unchanged, reads one edited line, moves to a new line.
  std::string inputLine(std::string_view prompt);
  // Reads lines as inputLine does until `accepted` takes one, which it
  // returns; each line refused is answered with `refusal` on a line of its
  // own and the prompt again. Lines typed ahead are taken in bulk: what they
  // print goes to the grid and the presenter in large pieces, and the grid
  // writes only the rows it keeps.
  std::string inputLineUntil(std::string_view prompt, std::string_view refusal, bool (*accepted)(std::string_view));
  void beep();
  // Screen to colour 0, cursor to row 1, column 1.
  void clearScreen();
  // Row and column count from 1.
  void moveCursor(int row, int column);
  // Colour numbers 0..N-1 take entries 0..N-1 (N by mode); an entry of -1
  // leaves its colour as it is.
  void loadPalette(std::span<const std::int32_t> table);
  void setPaletteEntry(int colour, std::int32_t value);
  // Never waits: "" when no key waits, else the key. While pixels are being
  // drawn it also tells the presenter (which paces its own frames), so the
  // picture can be shown as it grows.
  std::string pollKey();
  // Returns when a key may be waiting; error 62 when no key can come.
  void waitForKey();
  // Rectangle, corners included, clipped to the screen. Error 5 in text mode.
  void fillBox(int x1, int y1, int x2, int y2, int colour);

  // Nothing off screen; mode 12 draws numbers above 15 as 15, mode 11 draws
  // non-zero as 1. Error 5 in text mode.
  void setPixel(int x, int y, int colour) {
    if (!mode_.graphics || static_cast<unsigned>(colour) > 255) illegal();
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(mode_.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(mode_.height))
      return;
    pixels_[pixelIndex(x, y)] = drawnColour(colour);
    ++pixelGeneration_;
  }
  // A run of pixels of row y, left to right from x, each drawn as setPixel
  // draws it (clipped, the mode's colour rule). Error 5 in text mode.
  void setPixelRun(int x, int y, std::span<const std::uint8_t> colours);
  // The pixel's colour number; -1 off screen. Error 5 in text mode.
  int getPixel(int x, int y) const {
    if (!mode_.graphics) illegal();
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(mode_.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(mode_.height))
      return -1;
    return pixels_[pixelIndex(x, y)];
  }

  // Reads of the model, for presenters and tests.
  const DisplayMode& mode() const { return mode_; }
  int textColour() const { return textColour_; }
  int cursorRow() const { return cursorRow_; }        // from 1
  int cursorColumn() const { return cursorColumn_; }  // from 1
  std::int32_t paletteEntry(int colour) const { return palette_[static_cast<std::size_t>(colour)]; }
  std::span<const std::uint8_t> pixels() const { return pixels_.bytes(); }
  TextCell cell(int row, int column) const {  // from 1
    const std::size_t at = cellIndex(row, column);
    return TextCell{characters_[at], colours_[at]};
  }
  // Counts the changes to the pixels (a mode switch and a scroll included):
  // a presenter keeps the generation it last drew and compares.
  std::uint64_t pixelGeneration() const { return pixelGeneration_; }
  // Shows everything now: the program is about to end or to wait.
  void flush() { presenter_.flush(*this); }

 private:
  // The display extras reach the key source, the presenter and the plane.
  friend class DisplayExtras;

  [[noreturn]] static void illegal();
  std::uint8_t drawnColour(int colour) const { return mode_.drawn(colour); }
  void checkColour(int colour) const;
  void clearCells();
  // The grid's rows are a ring: a scroll moves its first row, not its cells.
  std::size_t pixelIndex(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(mode_.width) + static_cast<std::size_t>(x);
  }
  std::size_t cellIndex(int row, int column) const {  // from 1
    int stored = row - 1 + topRow_;
    if (stored >= mode_.textRows) stored -= mode_.textRows;
    return static_cast<std::size_t>(stored) * static_cast<std::size_t>(mode_.textColumns) +
           static_cast<std::size_t>(column - 1);
  }
  // At the cursor, in the text colour, wrapping at the line's end.
  void putCharacters(std::string_view text);
  void newLine();
  // Reads one line from the cursor, echoed, and moves to a new line.
  std::string readEchoedLine();
  // Text with line ends (byte 10) at the cursor, as printText and line ends
  // would put it, then told to the presenter at once.
  void printLines(std::string_view lines);
  void scrollUp();
  void notifyChanged();
  // Tells the presenter of pixels changed since the last poll.
  void reportPixels();

  Presenter& presenter_;
  KeySource& keys_;
  bool hasGraphics_;
  DisplayMode mode_;
  // Fresh zero pages on each switch: a mode pays only for the pixels drawn.
  ZeroPages pixels_;
  // The text grid as two planes, so that a run of text is two block writes.
  std::vector<std::uint8_t> characters_;
  std::vector<std::uint8_t> colours_;
  int topRow_ = 0;  // where the grid's row 1 is stored
  std::array<std::int32_t, 256> palette_{};
  int textColour_ = 7;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::uint64_t pixelGeneration_ = 0;
  std::uint64_t reportedGeneration_ = 0;  // the last generation told to the presenter by a poll
};

}  // namespace tesselor
