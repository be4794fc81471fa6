#include "prepare/picture_fitting.h"

#include "prepare/display_targets.h"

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
  return request;
}

vips::VImage fitPicture(vips::VSource source, const FitRequest& request) {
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
