#pragma once
// PictureFitting: the size a picture is brought to. The box is the display
// mode's screen, or the --size given; the picture is shrunk to fit inside
// it keeping its aspect ratio (never enlarged unless asked), or with --crop
// scaled to fill it and cut to it around the centre.

#include <string>
#include <vips/vips8>

#include "prepare/prepare_options.h"

namespace tesselor::prepare {

struct FitRequest {
  int boxWidth = 0;
  int boxHeight = 0;
  bool crop = false;
  bool enlarge = false;
  long long pixelLimit = 0;  // the most pixels the file may declare; 0: the defaults for its format
};

FitRequest fitRequestFor(const PrepareOptions& options);

// The picture of `source`, fitted, upright by its orientation tag, in its
// own colour space and band format. Lazy: a fault of the file shows when
// the pixels are computed. libvips shrinks while it decodes where the
// format allows (JPEG by 2, 4 or 8, WebP, TIFF pyramids) and reads the
// others line by line, so a picture is never held whole at its full size.
// A picture whose header declares more than `request.pixelLimit` pixels is
// refused from its header alone: PrepareError naming `path`.
vips::VImage fitPicture(vips::VSource source, const FitRequest& request, const std::string& path);

}  // namespace tesselor::prepare
