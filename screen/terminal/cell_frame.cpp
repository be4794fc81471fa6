/*
 * Builds the escape text that takes a terminal from one frame of cells to the next. The difference
 * loop walks the cells row by row and remembers the cursor position and colours it last sent, so
 * that it can leave out escapes that would change nothing. Colours pass through the encoder for
 * the terminal's depth, and glyphs are appended as UTF-8. Everything is added to the caller's
 * string; sending it is left to the caller.
 */
#include "screen/terminal/cell_frame.h"

namespace tesselor {

void appendCodePoint(std::string& out, char32_t codePoint) {
  const auto c = static_cast<std::uint32_t>(codePoint);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2580, the upper half block, takes this branch and becomes E2 96 80.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int terminalColourNumber(std::uint32_t rgb, ColourDepth depth, const XtermIndices* indices) {
  switch (depth) {
    case ColourDepth::Indexed256:
      if (indices != nullptr) {
        if (const auto found = indices->find(rgb); found != indices->end()) return found->second;
      }
      return nearestXtermColour(rgb);
    case ColourDepth::Basic16: return nearestBasicColour(rgb);
    case ColourDepth::None:
    case ColourDepth::TrueColour: return -1;
  }
  return -1;
}

void appendColour(std::string& out, std::uint32_t rgb, ColourLayer layer, ColourDepth depth,
                  const XtermIndices* indices) {
  const bool background = layer == ColourLayer::Background;
  switch (depth) {
    case ColourDepth::None: return;
    case ColourDepth::TrueColour:
      out += background ? "\x1b[48;2;" : "\x1b[38;2;";
      out += std::to_string((rgb >> 16) & 0xFF);
      out += ';';
      out += std::to_string((rgb >> 8) & 0xFF);
      out += ';';
      out += std::to_string(rgb & 0xFF);
      out += 'm';
      return;
    case ColourDepth::Indexed256:
      out += background ? "\x1b[48;5;" : "\x1b[38;5;";
      out += std::to_string(terminalColourNumber(rgb, depth, indices));
      out += 'm';
      return;
    case ColourDepth::Basic16: {
      const int number = terminalColourNumber(rgb, depth, indices);
      // Colours 8 to 15 use the separate bright range, 60 above the normal codes: colour 12 gives
      // 94 as foreground and 104 as background.
      const int code = (background ? 40 : 30) + (number < 8 ? number : 60 + number - 8);
      out += "\x1b[" + std::to_string(code) + 'm';
      return;
    }
  }
}

namespace {

constexpr char32_t kFullBlock = U'\u2588', kUpperHalfBlock = U'\u2580', kLowerHalfBlock = U'\u2584';

// In 16 colours a bright colour goes to the foreground where the glyph
// allows: terminals of 8 colours (the Linux console) show the bright
// backgrounds 100-107 as the normal ones, but bright foregrounds as they are.
FrameCell withBrightForeground(const FrameCell& cell) {
  if (nearestBasicColour(cell.background) < 8) return cell;
  // The full block hides the background, so the cell looks the same even where the bright
  // background is shown as normal.
  if (cell.glyph == U' ') return FrameCell{kFullBlock, cell.background, cell.background};
  // Swapping the colours along with the halves keeps the picture. With both colours bright, a swap
  // would only move the problem to the other half, so such a cell stays as it is.
  if (cell.glyph == kUpperHalfBlock && nearestBasicColour(cell.foreground) < 8)
    return FrameCell{kLowerHalfBlock, cell.background, cell.foreground};
  return cell;
}

}  // namespace

void appendFrameDifference(std::string& out, const CellFrame& shown, const CellFrame& next, ColourDepth depth,
                           const XtermIndices* indices) {
  const bool known = shown.columns() == next.columns() && shown.rows() == next.rows();
  bool colourKnown = false;
  std::uint32_t foreground = 0, background = 0;
  // Where the terminal's cursor stands (from 0), -1 when not known.
  int cursorRow = -1, cursorColumn = -1;
  for (int row = 0; row < next.rows(); ++row) {
    for (int column = 0; column < next.columns(); ++column) {
      // Testing the size first keeps the lookup in the old frame within its bounds.
      if (known && shown.at(column, row) == next.at(column, row)) continue;
      const FrameCell cell =
          depth == ColourDepth::Basic16 ? withBrightForeground(next.at(column, row)) : next.at(column, row);
      // Writing a glyph moves the cursor one column on, so a run of changed cells needs one move
      // only. The escape counts from 1, hence the additions.
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
      }
      if (depth != ColourDepth::None) {
        // A blank shows only its background, so its foreground is left as it is.
        const bool blank = cell.glyph == U' ';
        if (!colourKnown || background != cell.background)
          appendColour(out, cell.background, ColourLayer::Background, depth, indices);
        // A skipped foreground is not recorded either, so the next visible glyph still compares
        // with what the terminal really has. The first cell written sends both colours even when
        // blank, because one flag vouches for both.
        if ((!colourKnown || foreground != cell.foreground) && !blank) {
          appendColour(out, cell.foreground, ColourLayer::Foreground, depth, indices);
          foreground = cell.foreground;
        } else if (!colourKnown) {
          appendColour(out, cell.foreground, ColourLayer::Foreground, depth, indices);
          foreground = cell.foreground;
        }
        background = cell.background;
        colourKnown = true;
      }
      appendCodePoint(out, cell.glyph);
      cursorRow = row;
      cursorColumn = column + 1;
      // The cursor does not move on past the last column.
      if (cursorColumn == next.columns()) cursorRow = -1;
    }
  }
  // Each call starts with its colours unknown, so resetting them here is harmless to the next one.
  // Equal frames append nothing at all.
  if (colourKnown) out += "\x1b[0m";
}

}  // namespace tesselor
