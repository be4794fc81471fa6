/*
 * Works out how many pixels a picture may declare and refuses one that declares more, from its
 * header alone. checkPixelLimit takes the limit from pixelLimitFor, which picks it by the loader's
 * class name and, for some formats, by bands, sample size and interlacing. There a byte or sample
 * budget is divided by what one pixel costs. Nothing is kept between calls.
 */
#include "prepare/pixel_limits.h"

#include <algorithm>
#include <cstring>

#include "prepare/prepare_error.h"
#include "prepare/prepare_options.h"

namespace tesselor::prepare {
namespace {

// A null loader matches no name, so its picture falls through to the general limit.
bool isLoader(const char* loader, const char* className) {
  return loader != nullptr && std::strcmp(loader, className) == 0;
}

// The type is asked first because get_int throws on a field the header lacks; a missing field
// counts as not set.
bool flagged(const vips::VImage& header, const char* field) {
  return header.get_typeof(field) != 0 && header.get_int(field) != 0;
}

// The share of a luma sample's count that each chroma sample takes, from
// libvips' name of the subsampling ("4:2:0", "4:4:4:4"); unknown: whole.
double chromaShare(const vips::VImage& header) {
  if (header.get_typeof("jpeg-chroma-subsample") == 0) return 1.0;
  const std::string mode = header.get_string("jpeg-chroma-subsample");
  if (mode.rfind("4:2:0", 0) == 0 || mode.rfind("4:1:1", 0) == 0) return 0.25;
  if (mode.rfind("4:2:2", 0) == 0 || mode.rfind("4:4:0", 0) == 0) return 0.5;
  return 1.0;
}

long long bytesPerSample(const vips::VImage& header) {
  return static_cast<long long>(vips_format_sizeof(header.format()));
}

}  // namespace

PixelLimit pixelLimitFor(const vips::VImage& header, const char* loader, long long requested) {
  if (requested != 0) return {requested, ""};
  const long long bands = std::max(1, header.bands());
  if (isLoader(loader, "VipsForeignLoadNsgifSource")) return {kDefaultGifPixelLimit, ""};
  if (isLoader(loader, "VipsForeignLoadHeifSource")) return {kDefaultHeifPixelLimit, "a HEIF or AVIF picture"};
  if (isLoader(loader, "VipsForeignLoadJpegSource") && flagged(header, "interlaced")) {
    // The first band counts in full, the others by their chroma share: three bands at 4:2:0 cost 2
    // x (1 + 2 x 0.25) = 3 bytes, so 150000000 bytes allow 50000000 pixels; at 4:4:4 they cost 6
    // bytes, which allows 25000000.
    const double bytesPerPixel = 2.0 * (1.0 + double(bands - 1) * chromaShare(header));
    return {static_cast<long long>(double(kDefaultProgressiveJpegBytes) / bytesPerPixel), "a progressive JPEG"};
  }
  if (isLoader(loader, "VipsForeignLoadPngSource")) {
    // Decoding time: a 16-bit sample counts as four 8-bit ones.
    const long long sampleCost = bands * (bytesPerSample(header) > 1 ? 4 : 1);
    const long long limit = std::min(kDefaultPixelLimit, kDefaultPngSampleBytes / sampleCost);
    if (!flagged(header, "interlaced")) return {limit, ""};
    const long long held = kDefaultInterlacedPngBytes / (bands * bytesPerSample(header));
    // The tighter limit wins, and the kind is named only when interlacing sets it.
    if (held < limit) return {held, "an interlaced PNG"};
    return {limit, ""};
  }
  if (isLoader(loader, "VipsForeignLoadTiffSource")) {
    const long long held = kDefaultTiffSampleBytes / (bands * bytesPerSample(header));
    if (held < kDefaultPixelLimit)
      return {held, "a TIFF of " + std::to_string(bands * bytesPerSample(header)) + " bytes a pixel"};
  }
  return {kDefaultPixelLimit, ""};
}

void checkPixelLimit(const vips::VImage& header, const char* loader, long long requested, const std::string& path) {
  const PixelLimit limit = pixelLimitFor(header, loader, requested);
  // Width has its own check because a very wide, low picture can pass the pixel count; a requested
  // limit turns it off.
  if (requested == 0 && header.width() > kDefaultWidestPicture) {
    throw PrepareError(path + ": declares " + std::to_string(header.width()) + " x " + std::to_string(header.height()) +
                       " pixels, wider than the limit of " + std::to_string(kDefaultWidestPicture) +
                       " (--max-pixels raises it)");
  }
  // Widened before multiplying, as the product of two ints can overflow.
  const long long pixels = static_cast<long long>(header.width()) * header.height();
  if (pixels <= limit.pixels) return;
  throw PrepareError(path + ": declares " + std::to_string(header.width()) + " x " + std::to_string(header.height()) +
                     " pixels, more than the limit of " + std::to_string(limit.pixels) +
                     (limit.kind.empty() ? "" : " for " + limit.kind) + " (--max-pixels raises it)");
}

}  // namespace tesselor::prepare
