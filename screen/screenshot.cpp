#include "screen/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/numbered_error.h"
#include "screen/screen_services.h"

namespace tesselor {

void writeScreenshot(const ScreenServices& screen, const std::string& path) {
  const DisplayMode& mode = screen.mode();
  if (!mode.graphics) return;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) raiseSystemError(errno);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw NumberedError(errorcode::DeviceIoError);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(mode.width), static_cast<png_uint_32>(mode.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(mode.width) * 3);
  const auto pixels = screen.pixels();
  for (int y = 0; y < mode.height; ++y) {
    for (int x = 0; x < mode.width; ++x) {
      const Rgb666 colour = Rgb666::fromValue(screen.paletteEntry(pixels[static_cast<std::size_t>(y) * mode.width + x]));
      row[static_cast<std::size_t>(x) * 3] = colour.red8();
      row[static_cast<std::size_t>(x) * 3 + 1] = colour.green8();
      row[static_cast<std::size_t>(x) * 3 + 2] = colour.blue8();
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) raiseSystemError(errno);
}

}  // namespace tesselor
