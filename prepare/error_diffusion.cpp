#include "prepare/error_diffusion.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tesselor::prepare {
namespace {

// The nearest colours are kept for cells of 8 x 8 x 8 levels (32 K cells,
// a table that stays in the processor's first cache: the pixel loop waits
// on it at every pixel). The error diffusion makes up for the coarseness.
constexpr int kNearBits = 5;
constexpr int kNearShift = 8 - kNearBits;

std::size_t nearCellOf(int red, int green, int blue) {
  return static_cast<std::size_t>((red >> kNearShift) << (2 * kNearBits) | (green >> kNearShift) << kNearBits |
                                  (blue >> kNearShift));
}

// The converter reads a component as its 6 upper bits.
std::size_t readCellOf(int red, int green, int blue) {
  return static_cast<std::size_t>((red >> 2) << 12 | (green >> 2) << 6 | (blue >> 2));
}

// A sum of sixteenths as whole levels, rounded half up (>> floors, below
// zero too).
int sixteenthsToLevels(int sixteenths) { return (sixteenths + 8) >> 4; }

}  // namespace

ErrorDiffusion::ErrorDiffusion(std::vector<Rgb> palette, int width, Dithering dithering)
    : palette_(std::move(palette)),
      width_(width),
      dithering_(dithering),
      nearestOfCell_(std::size_t{1} << (3 * kNearBits), kUnknown),
      paletteCells_((std::size_t{1} << 18) / 64, 0),
      below_(3 * (static_cast<std::size_t>(width) + 2), 0) {
  if (palette_.empty() || palette_.size() >= kUnknown) throw std::invalid_argument("ErrorDiffusion: palette size");
  for (const Rgb& colour : palette_) {
    const std::size_t cell = readCellOf(colour.red, colour.green, colour.blue);
    paletteCells_[cell / 64] |= std::uint64_t{1} << (cell % 64);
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

// Kept out of the pixel loop: a cell is searched once.
[[gnu::noinline]] std::uint8_t ErrorDiffusion::searchCell(std::size_t cell) {
  // Judged from the cell's middle (levels 8c to 8c + 7: 8c + 3.5).
  constexpr int kMask = (1 << kNearBits) - 1;
  const auto middle2 = [](std::size_t levels) {
    return 2 * (static_cast<int>(levels & kMask) << kNearShift) + (1 << kNearShift) - 1;
  };
  nearestOfCell_[cell] = nearestSearched(middle2(cell >> (2 * kNearBits)), middle2(cell >> kNearBits), middle2(cell));
  return nearestOfCell_[cell];
}

inline std::uint8_t ErrorDiffusion::nearest(int red, int green, int blue) {
  const std::size_t cell = nearCellOf(red, green, blue);
  const std::uint8_t known = nearestOfCell_[cell];
  return known == kUnknown ? searchCell(cell) : known;
}

// The palette colour the converter reads this pixel as, or kUnknown.
inline std::uint8_t ErrorDiffusion::paletteColourRead(const std::uint8_t* pixel) const {
  const std::size_t cell = readCellOf(pixel[0], pixel[1], pixel[2]);
  if ((paletteCells_[cell / 64] >> (cell % 64) & 1) == 0) return kUnknown;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    if (readCellOf(palette_[i].red, palette_[i].green, palette_[i].blue) == cell) return static_cast<std::uint8_t>(i);
  }
  return kUnknown;
}

void ErrorDiffusion::mapRows(const std::uint8_t* rgba, int rows, std::uint8_t* indices) {
  const std::size_t width = static_cast<std::size_t>(width_);
  for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
    mapRow(rgba + 4 * width * row, indices + width * row);
  }
}

// Floyd–Steinberg, left to right: of a pixel's error 7/16 goes to the
// next pixel, 3/16, 5/16 and 1/16 to the three below it; what would fall
// outside the picture is lost. The error is taken from the colour wanted
// cut to 0 to 255, so it stays within a level's range.
void ErrorDiffusion::mapRow(const std::uint8_t* rgba, std::uint8_t* indices) {
  if (dithering_ == Dithering::NearestColour) {
    // The nearest itself, not that of the cell's middle: no error makes up
    // for a choice a few levels off here.
    for (int x = 0; x < width_; ++x, rgba += 4) {
      const std::uint8_t read = paletteColourRead(rgba);
      indices[x] = read != kUnknown ? read : nearestSearched(2 * rgba[0], 2 * rgba[1], 2 * rgba[2]);
    }
    return;
  }
  // below_[3 s + c] holds component c of the error for pixel s - 1 of the
  // next row; it is read for this row's pixel x at s = x + 1 and rewritten
  // one pixel behind, the two slots ahead kept in `ahead` meanwhile.
  int* below = below_.data();
  std::array<int, 3> carry{}, ahead0{}, ahead1{};
  for (int x = 0; x < width_; ++x, rgba += 4, below += 3) {
    std::array<int, 3> error{};
    const std::uint8_t read = paletteColourRead(rgba);
    if (read != kUnknown) {
      indices[x] = read;  // no error taken, none passed on
    } else {
      std::array<int, 3> wanted{};
      for (std::size_t c = 0; c < 3; ++c) {
        wanted[c] = std::clamp(rgba[c] + sixteenthsToLevels(below[3 + c] + carry[c]), 0, 255);
      }
      const std::uint8_t index = nearest(wanted[0], wanted[1], wanted[2]);
      indices[x] = index;
      const Rgb& got = palette_[index];
      error = {wanted[0] - got.red, wanted[1] - got.green, wanted[2] - got.blue};
    }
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
