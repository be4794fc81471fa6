#pragma once
// Writing an RGB picture as a PNG file: the screenshot and tixview both write
// through this one writer. libpng is loaded when the first picture is
// written, so that a run that writes none starts without it.

#include <stdexcept>
#include <string>

#include "screen/rgb_image.h"

namespace tesselor {

// Why a picture was not written; the message reads "PATH: why".
class PngWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `image` (at least one pixel wide and high) to `path`, creating or
// overwriting it, as 8-bit RGB. A failure (the file cannot be created, a
// write or the close fails, libpng cannot be loaded) raises PngWriteError; a
// regular file left half-written is removed.
void writePng(const RgbImage& image, const std::string& path);

}  // namespace tesselor
