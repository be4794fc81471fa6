#pragma once
// The icons an index lists, laid out at their index positions and drawn in
// the reference palette's colours on a sheet that just covers them.

#include <cstdint>
#include <span>
#include <vector>

#include "converter/icon_format.h"
#include "screen/rgb_image.h"
#include "tixview/icon_index.h"

namespace tesselor::tixview {

// The largest sheet drawn: 16384 pixels on a side and 16 M pixels in all
// (48 MB of samples); a real index spans at most the 640 x 480 screen.
inline constexpr int kLargestSheetSide = 16384;
inline constexpr std::int64_t kLargestSheetPixels = std::int64_t{4096} * 4096;

// The bounding box of the icons: the sheet's top left corner in index
// positions, and its size.
struct SheetLayout {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The box that covers every record's icon; at least one record. Raises
// ViewError (naming the index as `shownIndexName`) when it is larger than
// kLargestSheetSide on a side or kLargestSheetPixels in all.
SheetLayout layoutSheet(const std::vector<IconRecord>& records, const std::string& shownIndexName);

// The colour a pixel byte is drawn in: the reference colour of a value 0 to
// 15; any other value (16 from option N in mode 13) as a magenta and black
// checker, by the pixel's place, so that it stands out.
std::uint32_t colourOfPixelByte(int value, int x, int y);

// Draws one icon (byte 30 c + r is its column c, row r) at the record's
// place on a sheet of `layout`'s size; returns how many of its bytes lie
// outside 0 to 15.
int drawIcon(RgbImage& sheet, const SheetLayout& layout, const IconRecord& record,
             std::span<const std::uint8_t, iconformat::kIconBytes> icon);

}  // namespace tesselor::tixview
