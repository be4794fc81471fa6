#include "screen/terminal/screen_frame.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include "screen/code_page_437.h"
#include "screen/display_modes.h"
#include "screen/perceptual_colour.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr char32_t kUpperHalfBlock = U'\u2580';
constexpr char32_t kFullBlock = U'\u2588';
constexpr char32_t kMediumShade = U'\u2592';
// The two colours compared: each at least so many columns wide to stand side
// by side (the shortest labels fit), so many columns apart.
constexpr int kNarrowestSwatch = 8;
constexpr int kSwatchGap = 2;
// The thin frame of a strip: the light box-drawing lines, which every
// terminal font has (the Linux console's too) and whose corners join their
// sides; a strip one row high, one eighth of a cell at each end.
constexpr char32_t kFrameHorizontal = U'\u2500', kFrameVertical = U'\u2502';
constexpr char32_t kFrameTopLeft = U'\u250C', kFrameTopRight = U'\u2510', kFrameBottomLeft = U'\u2514',
                   kFrameBottomRight = U'\u2518';
constexpr char32_t kFrameLeft = U'\u258F', kFrameRight = U'\u2595';
constexpr std::uint8_t kCodePageFullBlock = 219;
// Shades by brightness, for a terminal without colours.
constexpr std::array<char32_t, 5> kShades{U' ', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

bool isBlank(std::uint8_t character) { return character == ' ' || character == 0; }

// The first of `count` equal parts of `length` that part `index` starts at.
int partStart(int index, int length, int count) { return index * length / count; }

int luminance(std::uint32_t rgb) {
  return (299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
          114 * static_cast<int>(rgb & 0xFF)) /
         1000;
}

// One item of the text panel: a line of text (each character in its own
// colour), a strip of `blocks` full blocks in `colour`, or a blank line.
struct PanelItem {
  enum class Kind { Text, Strip, Blank } kind = Kind::Blank;
  std::vector<TextCell> text;
  int blocks = 0;
  int colour = 0;
};

// The panel's items, in the order of the grid's rows: each row's text from
// its first to its last non-blank cell, split where blocks start or end; one
// blank line for blank rows between items.
std::vector<PanelItem> panelItems(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  std::vector<PanelItem> items;
  bool blankPending = false;
  for (int row = 1; row <= mode.textRows; ++row) {
    int first = 0, last = 0;
    for (int column = 1; column <= mode.textColumns; ++column) {
      if (isBlank(screen.cell(row, column).character)) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first == 0) {
      blankPending = !items.empty();
      continue;
    }
    if (blankPending) items.push_back(PanelItem{});
    blankPending = false;
    for (int column = first; column <= last;) {
      const TextCell& cell = screen.cell(row, column);
      PanelItem item;
      if (cell.character == kCodePageFullBlock) {
        item.kind = PanelItem::Kind::Strip;
        item.colour = cell.colour;
        while (column <= last && screen.cell(row, column).character == kCodePageFullBlock &&
               screen.cell(row, column).colour == item.colour) {
          ++item.blocks;
          ++column;
        }
      } else {
        item.kind = PanelItem::Kind::Text;
        while (column <= last && screen.cell(row, column).character != kCodePageFullBlock) {
          item.text.push_back(screen.cell(row, column));
          ++column;
        }
        while (!item.text.empty() && isBlank(item.text.back().character)) item.text.pop_back();
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

// Where a line of text breaks at `width` columns: at the last space that
// lets a row fit (a word longer than the row is broken inside), the spaces
// at a break dropped. Each row is its first character and its length.
std::vector<std::pair<std::size_t, std::size_t>> rowsOfLine(const std::vector<TextCell>& text, int width) {
  const auto columns = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t length = std::min(columns, text.size() - start);
    if (start + length < text.size()) {
      // Break before the first character that does not fit, at a space.
      std::size_t space = length;
      while (space > 0 && !isBlank(text[start + space].character)) --space;
      if (space > 0) length = space;
    }
    std::size_t shown = length;
    while (shown > 0 && isBlank(text[start + shown - 1].character)) --shown;
    rows.emplace_back(start, shown);
    start += length;
    while (start < text.size() && isBlank(text[start].character)) ++start;
  }
  if (rows.empty()) rows.emplace_back(0, 0);
  return rows;
}

// Rows a line takes at `width` columns.
int wrappedRows(const std::vector<TextCell>& text, int width) {
  return static_cast<int>(rowsOfLine(text, width).size());
}

// The panel's rows at `width` columns (a margin of one column each side),
// strips `stripRows` high; a blank row before a strip that follows text.
int panelRows(const std::vector<PanelItem>& items, int width, int stripRows) {
  const int inner = std::max(1, width - 2);
  int rows = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PanelItem& item = items[i];
    if (item.kind == PanelItem::Kind::Strip) {
      if (i > 0 && items[i - 1].kind == PanelItem::Kind::Text) ++rows;
      rows += stripRows;
    } else {
      rows += wrappedRows(item.text, inner);
    }
  }
  return rows;
}

// The width the panel would like: its longest line, or its widest strip.
int panelWidthWanted(const std::vector<PanelItem>& items, int stripColumns) {
  int width = 0;
  for (const PanelItem& item : items) {
    width = std::max(
        width, item.kind == PanelItem::Kind::Strip ? item.blocks * stripColumns : static_cast<int>(item.text.size()));
  }
  return width + 2;
}

double relativeLuminance(std::uint32_t rgb) {
  const auto linear = [](std::uint32_t component) { return linearComponent(static_cast<std::uint8_t>(component)); };
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear(rgb >> 8) + 0.0722 * linear(rgb);
}

// A colour readable on `background`: `wanted` itself when it contrasts
// enough, else white or black, whichever contrasts more.
std::uint32_t readableOn(std::uint32_t wanted, std::uint32_t background) {
  constexpr double kReadable = 3.0;
  if (contrastRatio(wanted, background) >= kReadable) return wanted;
  return contrastRatio(0xFFFFFF, background) >= contrastRatio(0x000000, background) ? 0xFFFFFF : 0x000000;
}

// Puts a cell of the frame, where the part being drawn allows.
using PutCell = std::function<void(int x, int y, const FrameCell& cell)>;

// Draws a line of the screen's text from column `x`, row `y`, wrapped at
// spaces at `width` columns, at most `rows` rows of it; returns the row
// below it.
int drawText(const ScreenServices& screen, const std::vector<TextCell>& text, int x, int y, int width, int rows,
             const PutCell& put) {
  const std::uint32_t background = rgbOf(screen.paletteEntry(0));
  for (const auto& [start, length] : rowsOfLine(text, width)) {
    if (rows-- <= 0) break;
    for (std::size_t k = 0; k < length; ++k) {
      const TextCell& character = text[start + k];
      const std::uint32_t colour = readableOn(rgbOf(screen.paletteEntry(character.colour)), background);
      put(x + static_cast<int>(k), y, FrameCell{codePage437ToUnicode(character.character), colour, background});
    }
    ++y;
  }
  return y;
}

// The panel cleared to `background`, and a writer of cells that keeps to it
// (and to the frame).
PutCell clearedPanel(const FrameArea& panel, std::uint32_t background, CellFrame& frame) {
  const PutCell put = [&panel, &frame](int x, int y, const FrameCell& cell) {
    if (x >= panel.left && x < panel.left + panel.columns && y >= panel.top && y < panel.top + panel.rows &&
        x < frame.columns() && y < frame.rows())
      frame.at(x, y) = cell;
  };
  for (int y = panel.top; y < panel.top + panel.rows; ++y) {
    for (int x = panel.left; x < panel.left + panel.columns; ++x) put(x, y, FrameCell{U' ', background, background});
  }
  return put;
}

// Draws a block of `colour` with a thin frame that contrasts with it, so
// that it shows even where the block is the background's colour; without
// colours, a block of `plain` characters.
void drawSwatch(const FrameArea& area, std::uint32_t colour, ColourDepth depth, char32_t plain, const PutCell& put) {
  const std::uint32_t frameColour = relativeLuminance(colour) > 0.25 ? 0x404040 : 0xC0C0C0;
  for (int row = 0; row < area.rows; ++row) {
    for (int column = 0; column < area.columns; ++column) {
      FrameCell cell{U' ', colour, colour};
      if (depth == ColourDepth::None) {
        cell = FrameCell{plain, 0, 0};
      } else if (area.rows >= 2 && area.columns >= 2) {
        const bool top = row == 0, bottom = row == area.rows - 1;
        const bool left = column == 0, right = column == area.columns - 1;
        char32_t glyph = U' ';
        if (top || bottom) {
          glyph = left    ? (top ? kFrameTopLeft : kFrameBottomLeft)
                  : right ? (top ? kFrameTopRight : kFrameBottomRight)
                          : kFrameHorizontal;
        } else if (left || right) {
          glyph = kFrameVertical;
        }
        if (glyph != U' ') cell = FrameCell{glyph, frameColour, colour};
      } else if (column == 0) {
        cell = FrameCell{kFrameLeft, frameColour, colour};
      } else if (column == area.columns - 1) {
        cell = FrameCell{kFrameRight, frameColour, colour};
      }
      put(area.left + column, area.top + row, cell);
    }
  }
}

// The first of `labels` that fits in `width` columns (the last one cut to
// it when none does).
std::string labelFor(const std::vector<std::string>& labels, int width) {
  const auto columns = static_cast<std::size_t>(std::max(0, width));
  for (const std::string& label : labels) {
    if (label.size() <= columns) return label;
  }
  return labels.empty() ? std::string() : labels.back().substr(0, columns);
}

// The panel's lines of text (the strips of blocks left out), without blank
// lines at the end.
std::vector<PanelItem> textItems(const ScreenServices& screen) {
  std::vector<PanelItem> items;
  for (PanelItem& item : panelItems(screen)) {
    if (item.kind != PanelItem::Kind::Strip) items.push_back(std::move(item));
  }
  while (!items.empty() && items.back().kind == PanelItem::Kind::Blank) items.pop_back();
  return items;
}

}  // namespace

FrameArea frameAreaFor(const TerminalSize& size, int reservedRows) {
  const int rowsAvailable = std::max(1, size.rows - reservedRows);
  // A cell's height over its width; most terminal fonts are about twice as
  // high as wide.
  double cellShape = 2.0;
  if (size.cellWidthPixels > 0 && size.cellHeightPixels > 0) {
    cellShape = static_cast<double>(size.cellHeightPixels) / size.cellWidthPixels;
  }
  FrameArea area;
  area.rows = rowsAvailable;
  area.columns = static_cast<int>(rowsAvailable * cellShape * 4.0 / 3.0 + 0.5);
  if (area.columns > size.columns) {
    area.columns = size.columns;
    area.rows = std::max(1, static_cast<int>(size.columns * 3.0 / (4.0 * cellShape) + 0.5));
    area.rows = std::min(area.rows, rowsAvailable);
  }
  area.columns = std::max(1, area.columns);
  area.left = (size.columns - area.columns) / 2;
  area.top = (rowsAvailable - area.rows) / 2;
  return area;
}

TerminalSize boundedSize(const TerminalSize& size) {
  TerminalSize bounded = size;
  bounded.columns = std::clamp(size.columns, 1, kLargestFrame.columns);
  bounded.rows = std::clamp(size.rows, 1, kLargestFrame.rows);
  return bounded;
}

double contrastRatio(std::uint32_t first, std::uint32_t second) {
  const double a = relativeLuminance(first), b = relativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

FrameLayout layoutFrame(const ScreenServices& screen, const TerminalSize& size, int statusLines) {
  FrameLayout layout;
  const int statusRows = std::min(statusLines, std::max(0, size.rows - 1));
  layout.status = FrameArea{0, size.rows - statusRows, size.columns, statusRows};
  const int rowsAvailable = size.rows - statusRows;
  const std::vector<PanelItem> items = panelItems(screen);
  if (items.empty()) {
    layout.picture =
        frameAreaFor(TerminalSize{size.columns, rowsAvailable, size.cellWidthPixels, size.cellHeightPixels});
    return layout;
  }
  // A block two cells wide is about square.
  layout.stripColumns = 2;
  const int wanted = panelWidthWanted(items, layout.stripColumns);
  const auto pictureIn = [&](int columns, int rows) {
    if (columns < 4 || rows < 2) return FrameArea{};
    return frameAreaFor(TerminalSize{columns, rows, size.cellWidthPixels, size.cellHeightPixels});
  };
  // Beside: the panel takes the right-hand columns and strips up to 4 rows.
  FrameLayout beside = layout;
  bool besideFits = wanted <= size.columns;
  if (besideFits) {
    beside.stripRows = 4;
    while (beside.stripRows > 2 && panelRows(items, wanted, beside.stripRows) > rowsAvailable) --beside.stripRows;
    const int rows = panelRows(items, wanted, beside.stripRows);
    besideFits = rows <= rowsAvailable;
    beside.picture = pictureIn(size.columns - wanted, rowsAvailable);
    const int pictureRight = beside.picture.empty() ? 0 : beside.picture.left + beside.picture.columns;
    const int left = std::max(pictureRight, (size.columns - wanted + pictureRight) / 2);
    beside.panel = FrameArea{std::min(left, size.columns - wanted), (rowsAvailable - rows) / 2, wanted, rows};
  }
  // Below: the panel takes the bottom rows, as wide as the window allows.
  FrameLayout below = layout;
  const int belowWidth = std::min(wanted, size.columns);
  // Strips as high as leaves the picture two thirds of the rows.
  below.stripRows = 4;
  while (below.stripRows > 2 && 3 * panelRows(items, belowWidth, below.stripRows) > rowsAvailable) --below.stripRows;
  const int belowRows = panelRows(items, belowWidth, below.stripRows);
  const bool belowFits = belowRows <= rowsAvailable;
  if (belowFits) {
    below.picture = pictureIn(size.columns, rowsAvailable - belowRows);
    below.panel = FrameArea{(size.columns - belowWidth) / 2, rowsAvailable - belowRows, belowWidth, belowRows};
  }
  const auto pictureCells = [](const FrameLayout& option) { return option.picture.columns * option.picture.rows; };
  if (besideFits && (!belowFits || pictureCells(beside) >= pictureCells(below))) return beside;
  if (belowFits) return below;
  // A window too small for both: the text alone, strips one row high.
  layout.stripRows = 1;
  layout.panel = FrameArea{0, 0, belowWidth, rowsAvailable};
  return layout;
}

FrameLayout layoutComparison(const ScreenServices& screen, const TerminalSize& size, int statusLines) {
  FrameLayout layout;
  const int statusRows = std::min(statusLines, std::max(0, size.rows - 1));
  layout.status = FrameArea{0, size.rows - statusRows, size.columns, statusRows};
  const int rows = size.rows - statusRows;
  layout.panel = FrameArea{0, 0, size.columns, rows};
  const int inner = std::max(1, size.columns - 2);
  int textRows = 0;
  for (const PanelItem& item : textItems(screen))
    textRows += item.kind == PanelItem::Kind::Text ? wrappedRows(item.text, inner) : 1;
  // Side by side where each gets a few columns, else one above the other;
  // each block under a label row, at least two rows high where the window
  // has them (the text gives way first).
  const bool sideBySide = inner >= 2 * kNarrowestSwatch + kSwatchGap;
  const int lowest = rows >= 7 ? 2 : 1;
  const int needed = sideBySide ? 1 + lowest : 2 * (1 + lowest);
  layout.textRows = std::clamp(rows - needed, 0, textRows);
  const int gap = rows - layout.textRows - needed > 0 && layout.textRows > 0 ? 1 : 0;
  const int top = layout.textRows + gap;
  const int left = size.columns > 2 ? 1 : 0;
  const int remaining = std::max(0, rows - top);
  if (sideBySide) {
    const int width = (inner - kSwatchGap) / 2;
    // About square at most: a cell is about twice as high as wide.
    const int height = std::clamp(remaining - 1, 1, std::max(lowest, width / 2));
    layout.shownSwatch = FrameArea{left, top + 1, width, height};
    layout.proposedSwatch = FrameArea{left + width + kSwatchGap, top + 1, width, height};
  } else {
    const int width = std::min(size.columns, inner);
    const int height = std::clamp(remaining / 2 - 1, 1, std::max(lowest, width / 2));
    layout.shownSwatch = FrameArea{left, top + 1, width, height};
    layout.proposedSwatch = FrameArea{left, top + 2 + height, width, height};
  }
  return layout;
}

bool hasText(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  for (int row = 1; row <= mode.textRows; ++row) {
    for (int column = 1; column <= mode.textColumns; ++column) {
      if (!isBlank(screen.cell(row, column).character)) return true;
    }
  }
  return false;
}

RgbImage screenImage(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  RgbImage image(mode.width, mode.height);
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgbOf(screen.paletteEntry(i));
  const auto pixels = screen.pixels();
  for (int y = 0; y < mode.height; ++y) {
    for (int x = 0; x < mode.width; ++x) {
      image.set(x, y,
                colours[pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode.width) +
                               static_cast<std::size_t>(x)]]);
    }
  }
  return image;
}

void ScreenFrameComposer::composePicture(const ScreenServices& screen, const FrameArea& area, ColourDepth depth) {
  const DisplayMode& mode = screen.mode();
  picture_.resize(area.columns, area.rows);
  std::array<std::uint32_t, 256> colours{};
  for (int i = 0; i < 256; ++i) colours[static_cast<std::size_t>(i)] = rgbOf(screen.paletteEntry(i));
  const auto pixels = screen.pixels();
  const int halfRows = area.rows * 2;
  // Source column range of each cell column; at least one pixel wide.
  std::vector<int> columnStart(static_cast<std::size_t>(area.columns) + 1);
  for (int c = 0; c <= area.columns; ++c)
    columnStart[static_cast<std::size_t>(c)] = partStart(c, mode.width, area.columns);
  sumRed_.assign(static_cast<std::size_t>(area.columns), 0);
  sumGreen_.assign(sumRed_.size(), 0);
  sumBlue_.assign(sumRed_.size(), 0);
  sumCount_.assign(sumRed_.size(), 0);
  std::vector<std::uint32_t> upper(static_cast<std::size_t>(area.columns));
  for (int half = 0; half < halfRows; ++half) {
    int yStart = partStart(half, mode.height, halfRows);
    int yEnd = std::max(partStart(half + 1, mode.height, halfRows), yStart + 1);
    yStart = std::min(yStart, mode.height - 1);
    yEnd = std::min(yEnd, mode.height);
    std::fill(sumRed_.begin(), sumRed_.end(), 0);
    std::fill(sumGreen_.begin(), sumGreen_.end(), 0);
    std::fill(sumBlue_.begin(), sumBlue_.end(), 0);
    std::fill(sumCount_.begin(), sumCount_.end(), 0);
    for (int y = yStart; y < yEnd; ++y) {
      const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(mode.width);
      for (int c = 0; c < area.columns; ++c) {
        int xStart = std::min(columnStart[static_cast<std::size_t>(c)], mode.width - 1);
        const int xEnd = std::min(std::max(columnStart[static_cast<std::size_t>(c) + 1], xStart + 1), mode.width);
        std::uint32_t red = 0, green = 0, blue = 0;
        for (int x = xStart; x < xEnd; ++x) {
          const std::uint32_t rgb = colours[row[x]];
          red += rgb >> 16;
          green += (rgb >> 8) & 0xFF;
          blue += rgb & 0xFF;
        }
        const auto index = static_cast<std::size_t>(c);
        sumRed_[index] += red;
        sumGreen_[index] += green;
        sumBlue_[index] += blue;
        sumCount_[index] += static_cast<std::uint32_t>(xEnd - xStart);
      }
    }
    for (int c = 0; c < area.columns; ++c) {
      const auto index = static_cast<std::size_t>(c);
      const std::uint32_t count = std::max<std::uint32_t>(sumCount_[index], 1);
      const auto average = [&](std::uint32_t sum) { return static_cast<std::uint8_t>((sum + count / 2) / count); };
      const std::uint32_t rgb = packRgb(average(sumRed_[index]), average(sumGreen_[index]), average(sumBlue_[index]));
      if (half % 2 == 0) {
        upper[index] = rgb;
        continue;
      }
      FrameCell& cell = picture_.at(c, half / 2);
      if (depth == ColourDepth::None) {
        const int level = (luminance(upper[index]) + luminance(rgb)) / 2;
        cell = FrameCell{kShades[static_cast<std::size_t>(std::min(4, level * 5 / 256))], 0, 0};
      } else if (upper[index] == rgb) {
        cell = FrameCell{U' ', rgb, rgb};
      } else {
        cell = FrameCell{kUpperHalfBlock, upper[index], rgb};
      }
    }
  }
}

void ScreenFrameComposer::compose(const ScreenServices& screen, const TerminalSize& windowSize, ColourDepth depth,
                                  const std::vector<std::string>& status, bool pixelsChanged, CellFrame& frame,
                                  const SwatchPair* comparison) {
  const TerminalSize size = boundedSize(windowSize);
  layout_ = comparison != nullptr ? layoutComparison(screen, size, static_cast<int>(status.size()))
                                  : layoutFrame(screen, size, static_cast<int>(status.size()));
  const FrameArea& area = layout_.picture;
  std::array<std::int32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = screen.paletteEntry(i);
  if (!area.empty() && (!pictureValid_ || pixelsChanged || palette != picturePalette_ || !(area == pictureArea_) ||
                        screen.mode().number != pictureMode_ || depth != pictureDepth_)) {
    composePicture(screen, area, depth);
    pictureValid_ = true;
    picturePalette_ = palette;
    pictureArea_ = area;
    pictureMode_ = screen.mode().number;
    pictureDepth_ = depth;
  }
  frame.resize(size.columns, size.rows);
  if (!area.empty()) {
    for (int row = 0; row < area.rows; ++row) {
      for (int column = 0; column < area.columns; ++column) {
        const int x = area.left + column, y = area.top + row;
        if (x >= 0 && x < size.columns && y >= 0 && y < size.rows) frame.at(x, y) = picture_.at(column, row);
      }
    }
  }
  if (comparison != nullptr) {
    drawComparison(screen, *comparison, depth, frame);
  } else {
    drawPanel(screen, depth, frame);
  }
  // The status lines, in a light grey on black, cut to the window.
  for (int line = 0; line < layout_.status.rows; ++line) {
    const int y = layout_.status.top + line;
    int x = 0;
    const std::string& text = status[static_cast<std::size_t>(line)];
    for (std::size_t i = 0; i < text.size() && x < size.columns;) {
      // UTF-8 to a code point.
      const auto lead = static_cast<unsigned char>(text[i]);
      std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t point = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
      frame.at(x++, y) = FrameCell{point, 0xC0C0C0, 0x000000};
      i += length;
    }
  }
}

void ScreenFrameComposer::drawPanel(const ScreenServices& screen, ColourDepth depth, CellFrame& frame) const {
  const FrameArea& panel = layout_.panel;
  if (panel.empty()) return;
  const PutCell put = clearedPanel(panel, rgbOf(screen.paletteEntry(0)), frame);
  const int inner = std::max(1, panel.columns - 2);
  const std::vector<PanelItem> items = panelItems(screen);
  int y = panel.top;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PanelItem& item = items[i];
    if (item.kind == PanelItem::Kind::Blank) {
      ++y;
      continue;
    }
    if (item.kind == PanelItem::Kind::Text) {
      y = drawText(screen, item.text, panel.left + 1, y, inner, panel.rows, put);
      continue;
    }
    if (i > 0 && items[i - 1].kind == PanelItem::Kind::Text) ++y;
    const FrameArea strip{panel.left + 1, y, std::min(inner, item.blocks * layout_.stripColumns), layout_.stripRows};
    drawSwatch(strip, rgbOf(screen.paletteEntry(item.colour)), depth, kFullBlock, put);
    y += strip.rows;
  }
}

void ScreenFrameComposer::drawComparison(const ScreenServices& screen, const SwatchPair& comparison, ColourDepth depth,
                                         CellFrame& frame) const {
  const FrameArea& panel = layout_.panel;
  if (panel.empty()) return;
  const std::uint32_t background = rgbOf(screen.paletteEntry(0));
  const PutCell put = clearedPanel(panel, background, frame);
  const int inner = std::max(1, panel.columns - 2);
  int y = panel.top;
  for (const PanelItem& item : textItems(screen)) {
    const int rowsLeft = panel.top + layout_.textRows - y;
    if (rowsLeft <= 0) break;
    y = item.kind == PanelItem::Kind::Text ? drawText(screen, item.text, panel.left + 1, y, inner, rowsLeft, put)
                                           : y + 1;
  }
  const std::uint32_t labelColour = readableOn(0xC0C0C0, background);
  const auto drawLabelled = [&](const FrameArea& area, const std::vector<std::string>& labels, int colour,
                                char32_t plain) {
    const std::string label = labelFor(labels, area.columns);
    for (std::size_t k = 0; k < label.size(); ++k) {
      put(area.left + static_cast<int>(k), area.top - 1,
          FrameCell{static_cast<char32_t>(static_cast<unsigned char>(label[k])), labelColour, background});
    }
    drawSwatch(area, rgbOf(screen.paletteEntry(colour)), depth, plain, put);
  };
  drawLabelled(layout_.shownSwatch, comparison.shownLabels, comparison.shown, kFullBlock);
  drawLabelled(layout_.proposedSwatch, comparison.proposedLabels, comparison.proposed, kMediumShade);
}

TerminalSize windowSizeOf(int fd) {
  TerminalSize size;
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
      size.cellWidthPixels = window.ws_xpixel / window.ws_col;
      size.cellHeightPixels = window.ws_ypixel / window.ws_row;
    }
  }
  return size;
}

}  // namespace tesselor
