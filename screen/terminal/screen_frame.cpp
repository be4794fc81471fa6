#include "screen/terminal/screen_frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "screen/code_page_437.h"
#include "screen/display_modes.h"
#include "screen/perceptual_colour.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr char32_t kUpperHalfBlock = U'\u2580';
constexpr char32_t kFullBlock = U'\u2588';
// The thin frame of a strip: one eighth of a cell on each side.
constexpr char32_t kFrameTop = U'\u2594', kFrameBottom = U'\u2581', kFrameLeft = U'\u258F', kFrameRight = U'\u2595';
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

// Rows a line of `length` characters takes at `width` columns.
int wrappedRows(std::size_t length, int width) {
  if (length == 0) return 1;
  return static_cast<int>((length + static_cast<std::size_t>(width) - 1) / static_cast<std::size_t>(width));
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
      rows += wrappedRows(item.text.size(), inner);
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
                                  const std::vector<std::string>& status, bool pixelsChanged, CellFrame& frame) {
  const TerminalSize size = boundedSize(windowSize);
  layout_ = layoutFrame(screen, size, static_cast<int>(status.size()));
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
  drawPanel(screen, depth, frame);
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
  const std::uint32_t background = rgbOf(screen.paletteEntry(0));
  const auto put = [&](int x, int y, const FrameCell& cell) {
    if (x >= panel.left && x < panel.left + panel.columns && y >= panel.top && y < panel.top + panel.rows &&
        x < frame.columns() && y < frame.rows())
      frame.at(x, y) = cell;
  };
  for (int y = panel.top; y < panel.top + panel.rows; ++y) {
    for (int x = panel.left; x < panel.left + panel.columns; ++x) put(x, y, FrameCell{U' ', background, background});
  }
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
      for (std::size_t k = 0; k < item.text.size(); ++k) {
        const TextCell& character = item.text[k];
        const int x = panel.left + 1 + static_cast<int>(k % static_cast<std::size_t>(inner));
        const int row = y + static_cast<int>(k / static_cast<std::size_t>(inner));
        const std::uint32_t colour = readableOn(rgbOf(screen.paletteEntry(character.colour)), background);
        put(x, row, FrameCell{codePage437ToUnicode(character.character), colour, background});
      }
      y += wrappedRows(item.text.size(), inner);
      continue;
    }
    if (i > 0 && items[i - 1].kind == PanelItem::Kind::Text) ++y;
    const std::uint32_t colour = rgbOf(screen.paletteEntry(item.colour));
    const int width = std::min(inner, item.blocks * layout_.stripColumns);
    const int height = layout_.stripRows;
    // The frame contrasts with the strip's colour, so that it shows even
    // where the strip is the background's colour.
    const std::uint32_t frameColour = relativeLuminance(colour) > 0.25 ? 0x404040 : 0xC0C0C0;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        FrameCell cell{U' ', colour, colour};
        if (depth == ColourDepth::None) {
          cell = FrameCell{kFullBlock, 0, 0};
        } else if (height >= 2 && row == 0) {
          cell = FrameCell{kFrameTop, frameColour, colour};
        } else if (height >= 2 && row == height - 1) {
          cell = FrameCell{kFrameBottom, frameColour, colour};
        } else if (column == 0) {
          cell = FrameCell{kFrameLeft, frameColour, colour};
        } else if (column == width - 1) {
          cell = FrameCell{kFrameRight, frameColour, colour};
        }
        put(panel.left + 1 + column, y + row, cell);
      }
    }
    y += height;
  }
}

}  // namespace tesselor
