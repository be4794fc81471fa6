// The job's own floor: the least a run can do and still produce its icons.
// It reads the picture whole, decodes it with the converter's decoder
// straight into a fresh screen-sized plane (only the rows the scan reads),
// cuts the scan area into 30 x 30 icons column by column as the converter
// does, and writes each file with one write: the icon files in the order
// given (900 zero bytes, then the icons' bytes), the last file as zeros of its
// size (the index). No console, no screen model, no palette, no checks beyond
// what keeps it from going wrong on the benchmark's pictures.
//
// Usage: job_floor PICTURE SCREEN_WIDTH SCREEN_HEIGHT AREA_WIDTH AREA_HEIGHT NAME SIZE...
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "converter/band_walk.h"
#include "converter/column_gather.h"
#include "converter/gif_reader.h"
#include "converter/lzw_decoder.h"

namespace {

constexpr int kSide = 30;
constexpr std::size_t kLeadingZeros = 900;

// A screen-sized plane that takes the decoded picture whole, as the
// converter's fresh screen does; a picture plotted otherwise goes into a
// plane made at its first pixel.
class Plane : public tesselor::PixelTarget {
 public:
  Plane(std::int64_t width, std::int64_t height) : width_(width), height_(height) {}
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override {
    if (plane_.size() == 0) plane_ = tesselor::ZeroPages(static_cast<std::size_t>(width_ * height_));
    if (x >= 0 && x < width_ && y >= 0 && y < height_) plane_[static_cast<std::size_t>(y * width_ + x)] = value;
  }
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override {
    for (std::size_t i = 0; i < values.size(); ++i) plot(x + static_cast<std::int64_t>(i), y, values[i]);
  }
  bool takesPlane(int) override { return true; }
  void takePlane(tesselor::ZeroPages plane, std::size_t) override { plane_ = std::move(plane); }
  const std::uint8_t* pixels() const { return plane_.data(); }

 private:
  std::int64_t width_;
  std::int64_t height_;
  tesselor::ZeroPages plane_;
};

class NoKeys : public tesselor::KeyPoller {
 public:
  std::string pollKey() override { return {}; }
  bool keyCanCome() override { return false; }
};

int little16(const std::uint8_t* at) { return at[0] | at[1] << 8; }

// The header, the global colour table and the image descriptor (no
// extensions): the descriptor's offset, and what the decoder reads of them.
std::size_t readHeader(const std::uint8_t* picture, tesselor::GifInfo& info) {
  info.bitsPerPixel = static_cast<std::int16_t>((picture[10] & 7) + 1);
  const std::size_t descriptor = 13 + 3 * (std::size_t{1} << info.bitsPerPixel);
  info.imageLeft = static_cast<std::int16_t>(little16(picture + descriptor + 1));
  info.imageTop = static_cast<std::int16_t>(little16(picture + descriptor + 3));
  info.imageWidth = static_cast<std::int16_t>(little16(picture + descriptor + 5));
  info.imageHeight = static_cast<std::int16_t>(little16(picture + descriptor + 7));
  info.imageRight = static_cast<std::int16_t>(info.imageLeft + info.imageWidth - 1);
  info.minCodeSize = picture[descriptor + 10];
  info.firstBlockLength = picture[descriptor + 11];
  return descriptor;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || argc % 2 != 0) return 2;
  // In .bss: only the pages used are touched.
  static std::uint8_t picture[1 << 20];
  static std::uint8_t out[1 << 16];
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) return 1;
  ssize_t got;
  std::size_t have = 0;
  while ((got = read(in, picture + have, sizeof picture - have)) > 0) have += static_cast<std::size_t>(got);
  if (got < 0 || close(in) != 0 || have < 32) return 1;
  const int screenWidth = std::atoi(argv[2]), screenHeight = std::atoi(argv[3]);
  const int areaWidth = std::atoi(argv[4]), areaHeight = std::atoi(argv[5]);
  const int bands = (areaHeight + kSide / 2) / kSide;
  const int rowsRead = std::min(bands * kSide, screenHeight);

  tesselor::GifInfo info;
  const std::size_t descriptor = readHeader(picture, info);
  if (picture[descriptor] != ',') return 1;

  // A fresh plane, decoded into down to the rows the scan reads.
  Plane plane(screenWidth, screenHeight);
  {
    NoKeys keys;
    tesselor::MemoryDataSource source(std::span<const std::uint8_t>(picture, have).subspan(descriptor + 12));
    tesselor::LzwDecoder decoder;
    decoder.decodeStream(source, info, plane, keys, tesselor::DecodeRows{rowsRead});
  }
  const std::uint8_t* const pixels = plane.pixels();

  // Icons: bands of 30 rows, each column of a band 30 bytes (sixteen
  // columns at a time where the processor can), 60 icons a file.
  static std::uint8_t band[1 << 15];
  static std::uint8_t lookup[256];
  for (int value = 0; value < 256; ++value) lookup[value] = static_cast<std::uint8_t>(value);
  std::size_t bandFilled = 0, bandTaken = 0;
  // Pixels below 16 (the decoder keeps them within the colour table).
  const bool shuffles = info.bitsPerPixel <= 4 && tesselor::haveShuffles();
  int nextBand = 0;
  for (int file = 6; file < argc; file += 2) {
    const auto size = static_cast<std::size_t>(std::atol(argv[file + 1]));
    if (size > sizeof out || std::size_t(areaWidth) * kSide + 32 > sizeof band) return 2;
    std::memset(out, 0, kLeadingZeros);
    std::size_t filled = kLeadingZeros;
    while (file + 2 < argc && filled < size) {
      if (bandTaken == bandFilled) {
        if (nextBand == bands) break;
        tesselor::BandRows rows;
        rows.count = kSide;
        for (int row = 0; row < kSide; ++row)
          rows.start[static_cast<std::size_t>(row)] = std::ptrdiff_t(nextBand * kSide + row) * screenWidth;
        const bool inside = (nextBand + 1) * kSide <= screenHeight;
        bandFilled = 0;
        for (int x = 0; x < areaWidth;) {
          if (inside && shuffles && areaWidth - x >= 17 &&
              tesselor::gatherSixteenColumns(pixels, rows, x, lookup, band + bandFilled)) {
            x += 16, bandFilled += 16 * kSide;
            continue;
          }
          for (int row = 0; row < kSide; ++row) {
            const int y = nextBand * kSide + row;
            band[bandFilled++] =
                y < screenHeight ? lookup[pixels[rows.start[static_cast<std::size_t>(row)] + x]] : lookup[0];
          }
          ++x;
        }
        bandTaken = 0;
        ++nextBand;
      }
      const std::size_t taken = std::min(size - filled, bandFilled - bandTaken);
      std::memcpy(out + filled, band + bandTaken, taken);
      filled += taken, bandTaken += taken;
    }
    if (filled < size) std::memset(out + filled, 0, size - filled);
    const int to = open(argv[file], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (to < 0 || write(to, out, size) != static_cast<ssize_t>(size) || close(to) != 0) return 1;
  }
  return 0;
}
