#pragma once
// Builds the terminal frame of a graphics mode from the screen model: the
// whole virtual screen scaled into the window (kept at the 4 : 3 of a VGA
// monitor), each character cell holding two picture pixels (the upper half
// block in the colour of the upper one, the background in the colour of the
// lower one, each the average of the screen pixels it covers). The text grid
// is laid over the picture at the same scale: a run of characters is printed
// from where its first cell falls, and a full block (character 219) fills
// the whole area its cell covers, so that the colour matcher's rows are
// large. All colours are the palette's own.

#include <array>
#include <cstdint>
#include <vector>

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

// The part of the terminal the virtual screen takes, in cells from 0.
struct FrameArea {
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  bool operator==(const FrameArea&) const = default;
};

// The largest area of the terminal with the shape of a 4 : 3 monitor,
// centred; `reservedRows` rows at the bottom are left free.
FrameArea frameAreaFor(const TerminalSize& size, int reservedRows = 0);

// True when the text grid holds anything but blanks.
bool hasText(const ScreenServices& screen);

// The screen's pixels in their palette colours, 8 bits a component.
RgbImage screenImage(const ScreenServices& screen);

class ScreenFrameComposer {
 public:
  // Fills `frame` (resized to the terminal) with the screen drawn into
  // `area`. `pixelsChanged` says the pixels may differ from the last call;
  // the picture part is recomputed only then, or when the palette or the
  // area changed. With ColourDepth::None the picture shows as shades.
  void compose(const ScreenServices& screen, const TerminalSize& size, const FrameArea& area, ColourDepth depth,
               bool pixelsChanged, CellFrame& frame);
  // Draws only the text grid over what `frame` holds.
  void overlayText(const ScreenServices& screen, const FrameArea& area, ColourDepth depth, CellFrame& frame) const;
  // Forgets the cached picture.
  void invalidate() { pictureValid_ = false; }

 private:
  void composePicture(const ScreenServices& screen, const FrameArea& area, ColourDepth depth);

  bool pictureValid_ = false;
  FrameArea pictureArea_;
  int pictureMode_ = -1;
  ColourDepth pictureDepth_ = ColourDepth::None;
  std::array<std::int32_t, 256> picturePalette_{};
  CellFrame picture_;  // area-sized
  std::vector<std::uint32_t> sumRed_, sumGreen_, sumBlue_, sumCount_;
};

}  // namespace tesselor
