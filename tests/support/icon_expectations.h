#pragma once
// Expected icon bytes worked out from a pixel grid, independently of the icon
// writer: for a forward scan of an area whose width is a whole number of
// cells, icon k of band b and cell column j has, as its byte 30 c + r, the
// pixel at column left + side j + step c and row top + side b + step r
// (side 30 and step 1; with option S side 60 and step 2).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace tesselor::testing {

using IconBytes = std::vector<std::uint8_t>;

// The pixel value at (x, y), or -1 off the screen.
using PixelAt = std::function<int(int x, int y)>;
// The byte written for a pixel value 0..255.
using ByteFor = std::function<std::uint8_t(int pixelValue)>;

// All icons of a forward scan, one after the other (900 bytes each), for
// `bands` bands of `cellsPerBand` cells from (left, top).
inline IconBytes expectedForwardIcons(const PixelAt& pixelAt, const ByteFor& byteFor, int left, int top,
                                      int cellsPerBand, int bands, bool scale = false) {
  const int side = scale ? 60 : 30;
  const int step = scale ? 2 : 1;
  IconBytes bytes;
  for (int band = 0; band < bands; ++band) {
    for (int cell = 0; cell < cellsPerBand; ++cell) {
      for (int c = 0; c < 30; ++c) {
        for (int r = 0; r < 30; ++r) {
          int value = pixelAt(left + side * cell + step * c, top + side * band + step * r);
          bytes.push_back(byteFor(value < 0 ? 0 : value));
        }
      }
    }
  }
  return bytes;
}

// An icon image file: 900 zero bytes, then icons [first, first + count) of
// `icons`.
inline IconBytes iconFile(const IconBytes& icons, std::size_t first, std::size_t count) {
  IconBytes file(900 + 900 * count, 0);
  std::copy_n(icons.begin() + static_cast<std::ptrdiff_t>(first * 900), 900 * count, file.begin() + 900);
  return file;
}

}  // namespace tesselor::testing
