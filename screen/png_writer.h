#pragma once
// Writing an RGB picture as a PNG file: the screenshot and tixview both write
// through this one writer. libpng is loaded when the first picture is
// written, so that a run that writes none starts without it.

#include <stdexcept>
#include <string>

#include "platform/file_system.h"
#include "screen/rgb_image.h"

namespace tesselor {

// Why a picture was not written; the message reads "PATH: why".
class PngWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Smallest: zlib's default level and libpng's choice of row filters;
// Fastest: level 1 and no filter, a small part of the time for a larger
// file (the icon sheets tessprep writes by the hundred), and a picture of
// at most 16 colours as a 4-bit palette picture of the same pixels.
enum class PngEffort { Smallest, Fastest };

// Writes `image` (at least one pixel wide and high) to `path` through
// `files`, as 8-bit RGB, creating or overwriting it in place. The place is
// the file system's to refuse: anything but a regular file (a symbolic
// link, a FIFO, a device, a directory) and any file the run has read
// through `files`, however it is named, is left as it is, and opening never
// waits. A refusal or a failure (the file cannot be created, a write or the
// close fails, libpng cannot be loaded) raises PngWriteError; a file left
// half-written is removed.
// `effort` chooses between a small file and a fast one.
void writePng(const RgbImage& image, FileSystem& files, const std::string& path,
              PngEffort effort = PngEffort::Smallest);

}  // namespace tesselor
