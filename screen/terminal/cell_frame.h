#pragma once
// A terminal's worth of character cells, each a glyph with a foreground and
// a background colour. The presenter keeps the frame the terminal shows and
// builds the next one; only the cells that differ are sent (as termbox does).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "screen/terminal/terminal_capabilities.h"

namespace tesselor {

struct FrameCell {
  char32_t glyph = U' ';
  std::uint32_t foreground = 0;  // 0xRRGGBB
  std::uint32_t background = 0;
  bool operator==(const FrameCell&) const = default;
};

class CellFrame {
 public:
  CellFrame() = default;
  CellFrame(int columns, int rows) { resize(columns, rows); }
  void resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), FrameCell{});
  }
  void fill(const FrameCell& cell) { cells_.assign(cells_.size(), cell); }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Column and row from 0.
  FrameCell& at(int column, int row) { return cells_[indexOf(column, row)]; }
  const FrameCell& at(int column, int row) const { return cells_[indexOf(column, row)]; }
  bool empty() const { return cells_.empty(); }

 private:
  std::size_t indexOf(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }

  int columns_ = 0;
  int rows_ = 0;
  std::vector<FrameCell> cells_;
};

// Appends the escapes that turn the terminal showing `shown` into showing
// `next` (the frame's top-left cell at the terminal's row 1, column 1): only
// changed cells are written, the cursor moved over the unchanged ones. A
// `shown` of another size counts as unknown, and every cell is written.
// Colours in `depth`; with ColourDepth::None no colour escapes at all. In
// 256 colours, a colour `indices` holds takes its index there, any other
// the nearest xterm colour. In 16 colours a blank or an upper half block on
// a bright background is sent as a full or a lower half block with the
// bright colour in the foreground, which 8-colour terminals show bright.
using XtermIndices = std::unordered_map<std::uint32_t, int>;
void appendFrameDifference(std::string& out, const CellFrame& shown, const CellFrame& next, ColourDepth depth,
                           const XtermIndices* indices = nullptr);

// The number a colour is sent as: in 256 colours the xterm index (the one
// `indices` holds for it, else the nearest), in 16 the ANSI colour 0 to 15;
// -1 where colours go as they are (24-bit) or not at all.
int terminalColourNumber(std::uint32_t rgb, ColourDepth depth, const XtermIndices* indices = nullptr);

// Which colour of a cell an escape selects.
enum class ColourLayer { Foreground, Background };

// Appends the escape that selects the cell's colour of that layer.
void appendColour(std::string& out, std::uint32_t rgb, ColourLayer layer, ColourDepth depth,
                  const XtermIndices* indices = nullptr);

// Appends the UTF-8 form of a code point.
void appendCodePoint(std::string& out, char32_t codePoint);

}  // namespace tesselor
