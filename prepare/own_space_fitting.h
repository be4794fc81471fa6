#pragma once
// OwnSpaceFitting: fits a picture in its own colour space (CMYK, Lab, XYZ
// and the like), so that the colour conversion is done on the fitted
// pixels only. libvips' thumbnail converts such a picture to sRGB at its
// full size first: for a 10000 x 10000 CMYK TIFF that is 4 s of colour
// management for pixels that are then averaged away.

#include <vips/vips8>

#include "prepare/picture_fitting.h"

namespace tesselor::prepare {

// Whether the picture of `header` is one that libvips' thumbnail would
// convert before shrinking.
bool fitsBetterInItsOwnSpace(const vips::VImage& header);

// The picture of `source`, upright, fitted to `request` as the thumbnail
// path fits it (shrunk keeping its aspect ratio, never enlarged unless
// asked, with crop cut around the centre), still in its own colour space
// and band format. Read line by line; a picture cut short is a fault.
vips::VImage fitInItsOwnSpace(vips::VSource source, const FitRequest& request);

}  // namespace tesselor::prepare
