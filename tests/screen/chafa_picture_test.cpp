// Pictures drawn in character cells through libchafa: each cell that lies
// wholly inside one flat colour of the picture shows that colour, whatever
// the picture's width (libchafa mis-reads rows whose length in bytes is not
// a multiple of 4 when handed packed 3-byte pixels).

#include "screen/terminal/chafa_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "support/utf8.h"

namespace tesselor {
namespace {

// A cell as libchafa's output sets it: the glyph and the last foreground and
// background given in 24-bit colour.
struct PrintedCell {
  char32_t glyph = U' ';
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  bool hasForeground = false, hasBackground = false;
  bool inverse = false;
};

// Reads the cells row by row: SGR 0, 7 (inverse), 27, 38;2 and 48;2 (also
// several in one escape),
// "\n" between rows, UTF-8 glyphs; other escapes are skipped.
std::vector<std::vector<PrintedCell>> readCells(const std::string& out) {
  std::vector<std::vector<PrintedCell>> rows(1);
  PrintedCell pen;
  for (std::size_t i = 0; i < out.size();) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < out.size() && (out[end] < 0x40 || out[end] > 0x7E)) ++end;
      if (end < out.size() && out[end] == 'm') {
        std::vector<int> numbers;
        int value = 0;
        bool any = false;
        for (std::size_t k = i + 2; k < end; ++k) {
          if (out[k] == ';') {
            numbers.push_back(any ? value : 0);
            value = 0;
            any = false;
          } else if (out[k] >= '0' && out[k] <= '9') {
            value = value * 10 + (out[k] - '0');
            any = true;
          }
        }
        numbers.push_back(any ? value : 0);
        for (std::size_t k = 0; k < numbers.size(); ++k) {
          if (numbers[k] == 0) pen = PrintedCell{};
          if (numbers[k] == 7) pen.inverse = true;
          if (numbers[k] == 27) pen.inverse = false;
          if ((numbers[k] == 38 || numbers[k] == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
            const std::uint32_t rgb =
                static_cast<std::uint32_t>(numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4]);
            if (numbers[k] == 38) {
              pen.foreground = rgb;
              pen.hasForeground = true;
            } else {
              pen.background = rgb;
              pen.hasBackground = true;
            }
            k += 4;
          }
        }
      }
      i = end + 1;
      continue;
    }
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c < 0x20) {
      ++i;
      continue;
    }
    const auto [point, length] = testing::utf8At(out, i);
    PrintedCell cell = pen;
    if (pen.inverse) {
      std::swap(cell.foreground, cell.background);
      std::swap(cell.hasForeground, cell.hasBackground);
    }
    cell.glyph = point;
    rows.back().push_back(cell);
    i += length;
  }
  return rows;
}

// A sheet of 30 x 30 icons, each one flat colour, `iconsAcross` wide.
RgbImage iconSheet(int iconsAcross, int iconsDown) {
  RgbImage sheet(iconsAcross * 30, iconsDown * 30);
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      const int icon = (y / 30) * iconsAcross + x / 30;
      // Distinct, far apart colours.
      sheet.set(
          x, y,
          packRgb(static_cast<std::uint8_t>(40 + (icon * 67) % 200), static_cast<std::uint8_t>(30 + (icon * 131) % 210),
                  static_cast<std::uint8_t>(20 + (icon * 29) % 220)));
    }
  }
  return sheet;
}

struct SheetCase {
  const char* name;
  int iconsAcross;  // the sheet is 30 x this wide
  int iconsDown;
};
void PrintTo(const SheetCase& value, std::ostream* out) { *out << value.name; }

class ChafaCells : public ::testing::TestWithParam<SheetCase> {};

TEST_P(ChafaCells, EveryCellInsideAnIconShowsTheIconsColour) {
  if (!chafaPicturesAvailable()) GTEST_SKIP() << "libchafa cannot be loaded";
  const SheetCase& sheetCase = GetParam();
  const RgbImage sheet = iconSheet(sheetCase.iconsAcross, sheetCase.iconsDown);
  // Three cells across and three down per icon: 10 x 10 pixels a cell.
  ChafaTarget target{sheet.width / 10, sheet.height / 10, 0, 0, PixelProtocol::None, ColourDepth::TrueColour};
  const auto rows = readCells(chafaPicture(sheet, target));
  ASSERT_EQ(static_cast<int>(rows.size()), target.rows);
  int wrong = 0;
  std::string firstWrong;
  for (int row = 0; row < target.rows; ++row) {
    ASSERT_EQ(static_cast<int>(rows[static_cast<std::size_t>(row)].size()), target.columns) << "row " << row;
    for (int column = 0; column < target.columns; ++column) {
      const PrintedCell& cell = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      const std::uint8_t* expected = sheet.at(column * 10 + 5, row * 10 + 5);
      const std::uint32_t want = packRgb(expected[0], expected[1], expected[2]);
      // A blank shows its background; any other glyph on a flat area shows
      // its foreground (and a background, if any, of the same colour).
      const bool blank = cell.glyph == U' ';
      const bool right = blank ? cell.hasBackground && cell.background == want
                               : cell.hasForeground && cell.foreground == want &&
                                     (!cell.hasBackground || cell.background == want || cell.glyph == U'\u2588');
      if (!right && wrong++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "cell %d,%d glyph U+%04X fg %06X bg %06X, want %06X", column, row,
                      static_cast<unsigned>(cell.glyph), cell.foreground, cell.background, want);
        firstWrong = text;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
}

INSTANTIATE_TEST_SUITE_P(SheetWidths, ChafaCells,
                         ::testing::Values(SheetCase{"Width630OfModes12And11", 21, 4},
                                           SheetCase{"Width300OfMode13", 10, 3}, SheetCase{"Width90", 3, 2},
                                           SheetCase{"Width120AMultipleOf4", 4, 2}),
                         [](const ::testing::TestParamInfo<SheetCase>& sheet) { return sheet.param.name; });

}  // namespace
}  // namespace tesselor
