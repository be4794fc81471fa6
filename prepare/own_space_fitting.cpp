/*
 * Shrinks or enlarges a picture to a box without first converting its colours, and tells callers
 * which pictures gain from that. The header's interpretation decides; the fit then runs upright
 * turn, scale, resample and, for a crop, a cut around the centre.
 */
#include "prepare/own_space_fitting.h"

#include <algorithm>
#include <cmath>

namespace tesselor::prepare {

bool fitsBetterInItsOwnSpace(const vips::VImage& header) {
  switch (header.interpretation()) {
    case VIPS_INTERPRETATION_sRGB:
    case VIPS_INTERPRETATION_RGB16:
    case VIPS_INTERPRETATION_B_W:
    case VIPS_INTERPRETATION_GREY16:
    case VIPS_INTERPRETATION_MULTIBAND: return false;
    // Any interpretation not listed above, CMYK and Lab among them, takes the own-space path.
    default: return true;
  }
}

namespace {

// The fitted size of a side, at least one pixel.
int fittedSide(int side, double scale) { return std::max(1, static_cast<int>(std::lround(side * scale))); }

}  // namespace

vips::VImage fitInItsOwnSpace(vips::VSource source, const FitRequest& request) {
  vips::VImage image = vips::VImage::new_from_source(
      source, "",
      vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
  // Turned before measuring, so the box is compared with the upright sides.
  image = image.autorot();
  const double across = double(request.boxWidth) / image.width();
  const double down = double(request.boxHeight) / image.height();
  // For 1000 x 500 into 640 x 480 the ratios are 0.64 and 0.96: the smaller gives 640 x 320,
  // inside the box, the larger 960 x 480, which covers it and is cut below.
  double scale = request.crop ? std::max(across, down) : std::min(across, down);
  if (!request.enlarge) scale = std::min(scale, 1.0);
  const int width = fittedSide(image.width(), scale);
  const int height = fittedSide(image.height(), scale);
  if (width != image.width() || height != image.height()) {
    // Kept because premultiplying yields floating-point bands; the cast further down brings the
    // original format back.
    const VipsBandFormat format = image.format();
    const bool alpha = image.has_alpha();
    // Transparent pixels leave no fringe: alpha is premultiplied while
    // resampling, as in the thumbnail path.
    if (alpha) image = image.premultiply();
    // Each axis gets its own ratio, taken from the rounded sides, so the result has exactly the
    // size computed above.
    image = image.resize(
        double(width) / image.width(),
        vips::VImage::option()->set("vscale", double(height) / image.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
    if (alpha) image = image.unpremultiply();
    if (image.format() != format) image = image.cast(format);
  }
  if (request.crop && (image.width() > request.boxWidth || image.height() > request.boxHeight)) {
    // Without enlarging, a side may be shorter than the box even when cropping; that side is then
    // kept whole.
    const int cropWidth = std::min(image.width(), request.boxWidth);
    const int cropHeight = std::min(image.height(), request.boxHeight);
    image =
        image.extract_area((image.width() - cropWidth) / 2, (image.height() - cropHeight) / 2, cropWidth, cropHeight);
  }
  return image;
}

}  // namespace tesselor::prepare
