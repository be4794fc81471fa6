#include "screen/terminal/screen_frame.h"

#include <algorithm>
#include <string_view>

#include "screen/code_page_437.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr char32_t kUpperHalfBlock = U'\u2580';
constexpr char32_t kFullBlock = U'\u2588';
constexpr std::uint8_t kCodePageFullBlock = 219;
// Shades by brightness, for a terminal without colours.
constexpr std::array<char32_t, 5> kShades{U' ', U'\u2591', U'\u2592', U'\u2593', U'\u2588'};

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

char32_t codePointOf(std::uint8_t character) {
  const std::string_view utf8 = codePage437ToUtf8(character);
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 1) return byte(0);
  if (utf8.size() == 2) return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
}

bool isBlank(std::uint8_t character) { return character == ' ' || character == 0; }

// The first of `count` equal parts of `length` that part `index` starts at.
int partStart(int index, int length, int count) { return index * length / count; }

int luminance(std::uint32_t rgb) {
  return (299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
          114 * static_cast<int>(rgb & 0xFF)) /
         1000;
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
      image.set(x, y, colours[pixels[static_cast<std::size_t>(y) * mode.width + x]]);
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
      const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * mode.width;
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

void ScreenFrameComposer::compose(const ScreenServices& screen, const TerminalSize& size, const FrameArea& area,
                                  ColourDepth depth, bool pixelsChanged, CellFrame& frame) {
  std::array<std::int32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = screen.paletteEntry(i);
  if (!pictureValid_ || pixelsChanged || palette != picturePalette_ || !(area == pictureArea_) ||
      screen.mode().number != pictureMode_ || depth != pictureDepth_) {
    composePicture(screen, area, depth);
    pictureValid_ = true;
    picturePalette_ = palette;
    pictureArea_ = area;
    pictureMode_ = screen.mode().number;
    pictureDepth_ = depth;
  }
  frame.resize(size.columns, size.rows);
  for (int row = 0; row < area.rows; ++row) {
    for (int column = 0; column < area.columns; ++column) {
      const int x = area.left + column, y = area.top + row;
      if (x >= 0 && x < size.columns && y >= 0 && y < size.rows) frame.at(x, y) = picture_.at(column, row);
    }
  }
  overlayText(screen, area, depth, frame);
}

void ScreenFrameComposer::overlayText(const ScreenServices& screen, const FrameArea& area, ColourDepth depth,
                                      CellFrame& frame) const {
  const DisplayMode& mode = screen.mode();
  const std::uint32_t background = rgbOf(screen.paletteEntry(0));
  const auto put = [&](int x, int y, const FrameCell& cell) {
    if (x >= 0 && x < frame.columns() && y >= 0 && y < frame.rows()) frame.at(x, y) = cell;
  };
  const auto columnAt = [&](int column) { return area.left + partStart(column, area.columns, mode.textColumns); };
  for (int row = 0; row < mode.textRows; ++row) {
    int first = -1, last = -1;
    for (int column = 0; column < mode.textColumns; ++column) {
      if (isBlank(screen.cell(row + 1, column + 1).character)) continue;
      if (first < 0) first = column;
      last = column;
    }
    if (first < 0) continue;
    const int top = area.top + partStart(row, area.rows, mode.textRows);
    const int bottom = std::max(area.top + partStart(row + 1, area.rows, mode.textRows), top + 1);
    int column = first;
    while (column <= last) {
      const TextCell& cell = screen.cell(row + 1, column + 1);
      if (cell.character == kCodePageFullBlock) {
        // A full block fills all of its cell's area in its colour.
        const std::uint32_t colour = rgbOf(screen.paletteEntry(cell.colour));
        const FrameCell block =
            depth == ColourDepth::None ? FrameCell{kFullBlock, 0, 0} : FrameCell{U' ', colour, colour};
        const int right = std::max(columnAt(column + 1), columnAt(column) + 1);
        for (int y = top; y < bottom; ++y) {
          for (int x = columnAt(column); x < right; ++x) put(x, y, block);
        }
        ++column;
        continue;
      }
      // A run of other characters is printed as text, from where its first
      // cell falls, on the background colour (colour number 0).
      int end = column;
      while (end <= last && screen.cell(row + 1, end + 1).character != kCodePageFullBlock) ++end;
      const int left = columnAt(column);
      const int right = std::max(columnAt(end), left + (end - column));
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) put(x, y, FrameCell{U' ', background, background});
      }
      for (int k = column; k < end; ++k) {
        const TextCell& character = screen.cell(row + 1, k + 1);
        put(left + (k - column), top,
            FrameCell{codePointOf(character.character), rgbOf(screen.paletteEntry(character.colour)), background});
      }
      column = end;
    }
  }
}

}  // namespace tesselor
