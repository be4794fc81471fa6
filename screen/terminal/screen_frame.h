#pragma once
// Builds the terminal frame of a graphics mode from the screen model.
//
// The picture: the whole virtual screen scaled into its area (kept at the
// 4 : 3 of a VGA monitor), each character cell holding two picture pixels
// (the upper half block in the colour of the upper one, the background in the
// colour of the lower one, each the average of the screen pixels it covers).
//
// The text: whatever the graphics mode printed (the colour matcher's lines
// and its rows of blocks) goes into a panel beside the picture, or below it
// when that leaves the picture larger, never over it: each line whole (wrapped
// when the panel is narrower), in its own colour on the screen's background
// unless the two are too alike to read (then in white or black), and each
// run of full blocks (character 219) as a strip of its colour, every strip
// the same size, with a thin frame so that a strip in the background's
// colour can be seen; lines wrap at spaces. While the user compares two
// colours, those are shown as labelled swatches that grow with the window
// instead. Status lines the presenter adds go at the bottom.
//
// A frame is never larger than kLargestFrame cells, whatever the window.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen/presenter.h"
#include "screen/rgb_image.h"
#include "screen/terminal/cell_frame.h"
#include "screen/terminal/terminal_capabilities.h"

namespace tesselor {

class ScreenServices;

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  int cellWidthPixels = 0;  // 0 when the terminal does not say
  int cellHeightPixels = 0;
};

// The size of the window of the terminal on `fd`, as the terminal tells it;
// 80 x 24 with no pixel sizes when it says nothing.
TerminalSize windowSizeOf(int fd);

// The most cells a frame has: a larger window is drawn in its top-left part.
inline constexpr TerminalSize kLargestFrame{1000, 500, 0, 0};

// `size` cut to kLargestFrame (and to at least one cell each way).
TerminalSize boundedSize(const TerminalSize& size);

// A part of the terminal, in cells from 0.
struct FrameArea {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const FrameArea&) const = default;
  bool empty() const { return columns <= 0 || rows <= 0; }
};

// The largest area of the terminal with the shape of a 4 : 3 monitor,
// centred; `reservedRows` rows at the bottom are left free.
FrameArea frameAreaFor(const TerminalSize& size, int reservedRows = 0);

// Where a frame puts the picture, the text panel and the status lines.
struct FrameLayout {
  FrameArea picture;
  FrameArea panel;  // empty when the screen shows no text
  FrameArea status;
  int stripRows = 0;     // the height of every strip of blocks
  int stripColumns = 0;  // the width of every block of a strip
  // Two colours compared: where each stands (its label on the row above),
  // and how many rows of the panel's text are shown above them.
  FrameArea shownSwatch;
  FrameArea proposedSwatch;
  int textRows = 0;
  bool operator==(const FrameLayout&) const = default;
};

// The layout for the screen's text in a window of `size` (already bounded)
// with `statusLines` status lines at the bottom.
FrameLayout layoutFrame(const ScreenServices& screen, const TerminalSize& size, int statusLines);

// The layout while the user compares two colours: the panel takes the
// window (the picture, all cleared, is left out), its text at the top,
// wrapped at spaces and cut where the window is too low, then the two
// colours as labelled swatches that grow with the window, side by side (one
// above the other in a very narrow window), the status lines at the bottom.
FrameLayout layoutComparison(const ScreenServices& screen, const TerminalSize& size, int statusLines);

// True when the text grid holds anything but blanks.
bool hasText(const ScreenServices& screen);

// The screen's pixels in their palette colours, 8 bits a component.
RgbImage screenImage(const ScreenServices& screen);

// WCAG's contrast ratio of two colours (0xRRGGBB): 1 to 21.
double contrastRatio(std::uint32_t first, std::uint32_t second);

class ScreenFrameComposer {
 public:
  // Fills `frame` (resized to the bounded window) with the screen and the
  // status lines (UTF-8, one a row). `pixelsChanged` says the pixels may
  // differ from the last call; the picture part is recomputed only then, or
  // when the palette or its area changed. With ColourDepth::None the picture
  // shows as shades and blocks as "█".
  // With `comparison`, the two colours it names are shown as labelled
  // swatches instead (see layoutComparison).
  void compose(const ScreenServices& screen, const TerminalSize& size, ColourDepth depth,
               const std::vector<std::string>& status, bool pixelsChanged, CellFrame& frame,
               const SwatchPair* comparison = nullptr);
  // The layout of the last frame composed.
  const FrameLayout& layout() const { return layout_; }
  // Forgets the cached picture.
  void invalidate() { pictureValid_ = false; }

 private:
  void composePicture(const ScreenServices& screen, const FrameArea& area, ColourDepth depth);
  void drawPanel(const ScreenServices& screen, ColourDepth depth, CellFrame& frame) const;
  void drawComparison(const ScreenServices& screen, const SwatchPair& comparison, ColourDepth depth,
                      CellFrame& frame) const;

  FrameLayout layout_;
  bool pictureValid_ = false;
  FrameArea pictureArea_;
  int pictureMode_ = -1;
  ColourDepth pictureDepth_ = ColourDepth::None;
  std::array<std::int32_t, 256> picturePalette_{};
  CellFrame picture_;  // area-sized
  std::vector<std::uint32_t> sumRed_, sumGreen_, sumBlue_, sumCount_;
};

}  // namespace tesselor
