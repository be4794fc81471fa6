#include "tixview/icon_sheet.h"

#include <algorithm>
#include <array>
#include <limits>

#include "converter/reference_palette.h"
#include "screen/display_modes.h"

namespace tesselor::tixview {
namespace {

using iconformat::kIconSide;

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kBlack = 0x000000;

}  // namespace

SheetLayout layoutSheet(const std::vector<IconRecord>& records, const std::string& shownIndexName) {
  int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
  int right = 0, bottom = 0;
  for (const IconRecord& record : records) {
    left = std::min(left, record.x);
    top = std::min(top, record.y);
    right = std::max(right, record.x + kIconSide);
    bottom = std::max(bottom, record.y + kIconSide);
  }
  if (records.empty()) left = top = 0;
  const SheetLayout layout{left, top, right - left, bottom - top};
  if (layout.width > kLargestSheetSide || layout.height > kLargestSheetSide ||
      std::int64_t{layout.width} * layout.height > kLargestSheetPixels) {
    throw ViewError("tixview: " + shownIndexName + ": the icons span " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height) + " pixels, more than tixview draws (at most " +
                    std::to_string(kLargestSheetSide) + " on a side and " + std::to_string(kLargestSheetPixels) +
                    " pixels in all)");
  }
  return layout;
}

std::uint32_t colourOfPixelByte(int value, int x, int y) {
  if (value < 0 || value > 15) return ((x + y) % 2 == 0) ? kMagenta : kBlack;
  const ReferenceColour& colour = referenceColourOf(value);
  return packRgb(Rgb666::widen(colour.red), Rgb666::widen(colour.green), Rgb666::widen(colour.blue));
}

int drawIcon(RgbImage& sheet, const SheetLayout& layout, const IconRecord& record,
             std::span<const std::uint8_t, iconformat::kIconBytes> icon) {
  static const std::array<std::uint32_t, 16> kReferenceRgb = [] {
    std::array<std::uint32_t, 16> colours{};
    for (int value = 0; value < 16; ++value) colours[static_cast<std::size_t>(value)] = colourOfPixelByte(value, 0, 0);
    return colours;
  }();
  int outOfRange = 0;
  // Row after row of the sheet; the icon's bytes go column after column.
  for (int row = 0; row < kIconSide; ++row) {
    const int y = record.y + row;
    std::uint8_t* to = sheet.at(record.x - layout.left, y - layout.top);
    for (int column = 0; column < kIconSide; ++column, to += 3) {
      const std::uint8_t value = icon[static_cast<std::size_t>(kIconSide * column + row)];
      std::uint32_t rgb;
      if (value < 16) {
        rgb = kReferenceRgb[value];
      } else {
        ++outOfRange;
        // The checker follows the index positions, so it does not depend on
        // where the sheet starts.
        rgb = colourOfPixelByte(value, record.x + column, y);
      }
      to[0] = static_cast<std::uint8_t>(rgb >> 16);
      to[1] = static_cast<std::uint8_t>(rgb >> 8);
      to[2] = static_cast<std::uint8_t>(rgb);
    }
  }
  return outOfRange;
}

}  // namespace tesselor::tixview
