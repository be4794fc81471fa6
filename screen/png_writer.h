#pragma once
// Writing an RGB picture as a PNG file: the screenshot and tixview both write
// through this one writer. libpng is loaded when the first picture is
// written, so that a run that writes none starts without it.

#include <stdexcept>
#include <string>
#include <vector>

#include "screen/rgb_image.h"

namespace tesselor {

// Why a picture was not written; the message reads "PATH: why".
class PngWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `image` (at least one pixel wide and high) to `path`, creating or
// overwriting it, as 8-bit RGB. Only a regular file is written over, and
// none of `inputs` (the files the program reads, the same file however it
// is named): anything else at `path` (a FIFO, a device, a directory) is
// left as it is, and opening never waits. A refusal or a failure (the file
// cannot be created, a write or the close fails, libpng cannot be loaded)
// raises PngWriteError; a file left half-written is removed.
// Smallest: zlib's default level and libpng's choice of row filters;
// Fastest: level 1 and no filter, a small part of the time for a larger
// file (the icon sheets tessprep writes by the hundred).
enum class PngEffort { Smallest, Fastest };

void writePng(const RgbImage& image, const std::string& path, const std::vector<std::string>& inputs = {},
              PngEffort effort = PngEffort::Smallest);

}  // namespace tesselor
