#include "prepare/error_diffusion.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tesselor::prepare {
namespace {

constexpr int kCellBits = 6;
constexpr int kCellShift = 8 - kCellBits;

std::size_t cellOf(int red, int green, int blue) {
  return static_cast<std::size_t>((red >> kCellShift) << (2 * kCellBits) | (green >> kCellShift) << kCellBits |
                                  (blue >> kCellShift));
}

// A sum of sixteenths as whole levels, rounded half up (>> floors, below
// zero too).
int sixteenthsToLevels(int sixteenths) { return (sixteenths + 8) >> 4; }

}  // namespace

ErrorDiffusion::ErrorDiffusion(std::vector<Rgb> palette, int width, Dithering dithering)
    : palette_(std::move(palette)),
      width_(width),
      dithering_(dithering),
      nearestOfCell_(std::size_t{1} << (3 * kCellBits), kUnknown),
      below_(3 * (static_cast<std::size_t>(width) + 2), 0) {
  if (palette_.empty() || palette_.size() >= kPaletteCell) throw std::invalid_argument("ErrorDiffusion: palette size");
  // A palette colour's cell is that colour's, though its middle may lie
  // nearer another (the first of two colours in one cell).
  for (std::size_t i = palette_.size(); i-- > 0;) {
    nearestOfCell_[cellOf(palette_[i].red, palette_[i].green, palette_[i].blue)] =
        static_cast<std::uint8_t>(i | kPaletteCell);
  }
}

// The palette colour nearest (in plain sRGB distance, the first of equals)
// to a colour given in doubled levels.
std::uint8_t ErrorDiffusion::nearestSearched(int red2, int green2, int blue2) const {
  std::uint8_t best = 0;
  int bestDistance = 1 << 30;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const int dr = red2 - 2 * palette_[i].red, dg = green2 - 2 * palette_[i].green, db = blue2 - 2 * palette_[i].blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

std::uint8_t ErrorDiffusion::nearest(int red, int green, int blue) {
  std::uint8_t& cell = nearestOfCell_[cellOf(red, green, blue)];
  if (cell == kUnknown) {
    // Judged from the cell's middle (levels 4c to 4c + 3: 4c + 1.5).
    const auto middle2 = [](int level) { return 2 * (level >> kCellShift << kCellShift) + (1 << kCellShift) - 1; };
    cell = nearestSearched(middle2(red), middle2(green), middle2(blue));
  }
  return static_cast<std::uint8_t>(cell & ~kPaletteCell);
}

void ErrorDiffusion::mapRows(const std::uint8_t* rgba, int rows, std::uint8_t* indices) {
  const std::size_t width = static_cast<std::size_t>(width_);
  for (int row = 0; row < rows; ++row)
    mapRow(rgba + 4 * width * static_cast<std::size_t>(row), indices + width * static_cast<std::size_t>(row));
}

// Floyd–Steinberg, left to right: of a pixel's error 7/16 goes to the
// next pixel, 3/16, 5/16 and 1/16 to the three below it; what would fall
// outside the picture is lost. The error is taken from the colour wanted
// cut to 0 to 255, so it stays within a level's range.
void ErrorDiffusion::mapRow(const std::uint8_t* rgba, std::uint8_t* indices) {
  if (dithering_ == Dithering::NearestColour) {
    for (int x = 0; x < width_; ++x, rgba += 4) indices[x] = nearest(rgba[0], rgba[1], rgba[2]);
    return;
  }
  // below_[3 s + c] holds component c of the error for pixel s - 1 of the
  // next row; it is read for this row's pixel x at s = x + 1 and rewritten
  // one pixel behind, the two slots ahead kept in `ahead` meanwhile.
  int* below = below_.data();
  std::array<int, 3> carry{}, ahead0{}, ahead1{};
  for (int x = 0; x < width_; ++x, rgba += 4, below += 3) {
    const std::uint8_t own = nearestOfCell_[cellOf(rgba[0], rgba[1], rgba[2])];
    if (own != kUnknown && (own & kPaletteCell) != 0) {
      indices[x] = static_cast<std::uint8_t>(own & ~kPaletteCell);
      carry = {};
      for (std::size_t c = 0; c < 3; ++c) {
        below[c] = ahead0[c];
        ahead0[c] = ahead1[c];
        ahead1[c] = 0;
      }
      continue;
    }
    std::array<int, 3> wanted{};
    for (std::size_t c = 0; c < 3; ++c) {
      wanted[c] = std::clamp(rgba[c] + sixteenthsToLevels(below[3 + c] + carry[c]), 0, 255);
    }
    const std::uint8_t index = nearest(wanted[0], wanted[1], wanted[2]);
    indices[x] = index;
    const Rgb& got = palette_[index];
    const std::array<int, 3> error{wanted[0] - got.red, wanted[1] - got.green, wanted[2] - got.blue};
    for (std::size_t c = 0; c < 3; ++c) {
      carry[c] = 7 * error[c];
      below[c] = ahead0[c] + 3 * error[c];
      ahead0[c] = ahead1[c] + 5 * error[c];
      ahead1[c] = error[c];
    }
  }
  // `below` is at slot width_: pixel width_ - 1 of the next row.
  for (std::size_t c = 0; c < 3; ++c) {
    below[c] = ahead0[c];
    below[3 + c] = 0;
  }
  below_[0] = below_[1] = below_[2] = 0;
}

}  // namespace tesselor::prepare
