#include "prepare/picture_fitting.h"

#include <algorithm>
#include <cstring>

#include "prepare/display_targets.h"
#include "prepare/own_space_fitting.h"
#include "prepare/pixel_limits.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {

FitRequest fitRequestFor(const PrepareOptions& options) {
  FitRequest request;
  if (options.sizeGiven) {
    request.boxWidth = options.size.width;
    request.boxHeight = options.size.height;
  } else {
    request.boxWidth = displayTarget(options.mode).screenWidth;
    request.boxHeight = displayTarget(options.mode).screenHeight;
  }
  request.crop = options.crop;
  request.enlarge = options.enlarge;
  request.pixelLimit = options.pixelLimit;
  return request;
}

namespace {

// vips_foreign_find_load_source names the loader by its class.
bool isLoader(const char* loader, const char* className) {
  return loader != nullptr && std::strcmp(loader, className) == 0;
}

// The scale from the picture's upright size to the fitted one.
double scaleFor(int width, int height, const FitRequest& request) {
  const double across = double(request.boxWidth) / width;
  const double down = double(request.boxHeight) / height;
  return request.crop ? std::max(across, down) : std::min(across, down);
}

// libvips' thumbnail decodes a JPEG at no less than twice the final size;
// libjpeg's reduced decoding (by 2, 4 or 8, in the DCT) is good enough to
// take it down to just above the final size, and the lanczos3 step after
// it still does the rest. For a camera picture to the screen that is
// decoding at a quarter instead of a half: a third of a whole run saved.
vips::VImage fitJpeg(vips::VSource source, const FitRequest& request, const std::string& path) {
  const vips::VImage header = vips::VImage::jpegload_source(source);
  checkPixelLimit(header, "VipsForeignLoadJpegSource", request.pixelLimit, path);
  int width = header.width();
  int height = header.height();
  // Orientations 5 to 8 turn the picture by a quarter.
  if (header.get_typeof(VIPS_META_ORIENTATION) != 0 && header.get_int(VIPS_META_ORIENTATION) >= 5) {
    std::swap(width, height);
  }
  const double scale = scaleFor(width, height, request);
  int shrink = 1;
  while (shrink < 8 && scale * 2 * shrink <= 1.0) shrink *= 2;
  const vips::VImage decoded = vips::VImage::jpegload_source(source, vips::VImage::option()
                                                                         ->set("shrink", shrink)
                                                                         ->set("autorotate", true)
                                                                         ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                                                         ->set("access", VIPS_ACCESS_SEQUENTIAL));
  return decoded.thumbnail_image(request.boxWidth,
                                 vips::VImage::option()
                                     ->set("height", request.boxHeight)
                                     ->set("size", request.enlarge ? VIPS_SIZE_BOTH : VIPS_SIZE_DOWN)
                                     ->set("crop", request.crop ? VIPS_INTERESTING_CENTRE : VIPS_INTERESTING_NONE));
}

}  // namespace

vips::VImage fitPicture(vips::VSource source, const FitRequest& request, const std::string& path) {
  const char* loader = vips_foreign_find_load_source(source.get_source());
  if (loader == nullptr) vips_error_clear();  // thumbnail_source says it again
  if (isLoader(loader, "VipsForeignLoadJpegSource")) return fitJpeg(source, request, path);
  // The header alone (its pixels are not decoded) says the size.
  if (loader != nullptr) {
    const vips::VImage header = vips::VImage::new_from_source(source, "");
    checkPixelLimit(header, loader, request.pixelLimit, path);
    if (fitsBetterInItsOwnSpace(header)) return fitInItsOwnSpace(source, request);
  }
  // The thumbnail path: shrink-on-load, then lanczos3 for the rest of the
  // way; alpha is premultiplied while resampling, so transparent pixels
  // leave no fringe.
  return vips::VImage::thumbnail_source(
      source, request.boxWidth,
      vips::VImage::option()
          ->set("height", request.boxHeight)
          ->set("size", request.enlarge ? VIPS_SIZE_BOTH : VIPS_SIZE_DOWN)
          ->set("crop", request.crop ? VIPS_INTERESTING_CENTRE : VIPS_INTERESTING_NONE)
          // A picture cut short is a fault, not a half-black picture. (Given
          // to the loader: thumbnail_source's own fail_on is not passed on.)
          ->set("option_string", "fail_on=truncated"));
}

}  // namespace tesselor::prepare
