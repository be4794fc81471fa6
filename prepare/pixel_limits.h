#pragma once
// PixelLimits: the most pixels a picture may declare before any of it is
// decoded. The general limits are in prepare_options.h; where a loader
// cannot decode a few lines at a time and holds the whole picture (or all
// of its coefficients) in memory, the limit is lower, so that any file of
// up to a megabyte is done or refused within about a second and 256 MB on
// one core. --max-pixels sets one limit for every format instead.

#include <string>
#include <vips/vips8>

namespace tesselor::prepare {

// A progressive JPEG: libjpeg keeps every DCT coefficient of the picture
// (2 bytes a sample, each chroma sample counted at its subsampled
// resolution) until the last scan: at most this many bytes of them.
inline constexpr long long kDefaultProgressiveJpegBytes = 150'000'000;
// An interlaced (Adam7) PNG is decoded whole: at most this many bytes of
// decoded samples (1 a sample, 2 at 16 bits).
inline constexpr long long kDefaultInterlacedPngBytes = 100'000'000;
// HEIF and AVIF are decoded whole by libheif (about 6.5 bytes a pixel at
// the peak).
inline constexpr long long kDefaultHeifPixelLimit = 24'000'000;

// A TIFF is read a strip at a time, but shrinking a wide one holds many of
// its rows, and alpha is resampled as floating point: at most this many
// bytes of decoded samples (a 100000 x 1000 RGBA one held 270 MB).
inline constexpr long long kDefaultTiffSampleBytes = 250'000'000;

// Shrinking holds rows in proportion to the width: a 100000 x 500 RGBA PNG
// of 190 KB took 270 MB, 65535 wide 212 MB. At most this wide (the widest
// JPEG is 65500).
inline constexpr int kDefaultWidestPicture = 65535;

struct PixelLimit {
  long long pixels = 0;
  std::string kind;  // "" for the general limit, else "a progressive JPEG" and the like
};

// The limit for a picture whose header is `header`, read by `loader` (the
// class name vips_foreign_find_load_source gives); `requested` is
// --max-pixels (0: not given).
PixelLimit pixelLimitFor(const vips::VImage& header, const char* loader, long long requested);

// Throws PrepareError naming `path` when the header declares more pixels
// than its limit, or (without --max-pixels) a picture wider than
// kDefaultWidestPicture; the message names the limit and --max-pixels.
void checkPixelLimit(const vips::VImage& header, const char* loader, long long requested, const std::string& path);

}  // namespace tesselor::prepare
