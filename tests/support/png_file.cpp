/*
 * Decodes a PNG into RGB bytes with libpng's simplified API; a failure at either step gives an
 * empty picture.
 */
#include "support/png_file.h"

#include <png.h>

namespace tesselor::testing {

PngPicture readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngPicture png;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
  image.format = PNG_FORMAT_RGB;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  // The size depends on the format just set: 2 x 2 RGB pixels take 12 bytes.
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) {
    png.width = png.height = 0;
    png.rgb.clear();
  }
  return png;
}

}  // namespace tesselor::testing
