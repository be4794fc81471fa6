#include "screen/screenshot.h"

#include <cstdio>

#include "screen/screen_services.h"

#if !TESSELOR_HAVE_PNG

namespace tesselor {

void writeScreenshot(const ScreenServices& screen, const std::string&) {
  if (!screen.mode().graphics) return;
  std::fputs("tesselor: no screenshot is written: this tesselor was built without libpng\n", stderr);
}

}  // namespace tesselor

#else

#include <dlfcn.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <vector>

#include "platform/numbered_error.h"
#include "screen/shared_library.h"

namespace tesselor {
namespace {

// libpng, loaded when the first screenshot is written, so that runs without
// one start without it.
struct PngLibrary {
  decltype(&png_create_write_struct) createWriteStruct;
  decltype(&png_create_info_struct) createInfoStruct;
  decltype(&png_destroy_write_struct) destroyWriteStruct;
  decltype(&png_set_longjmp_fn) setLongjmpFn;
  decltype(&png_init_io) initIo;
  decltype(&png_set_IHDR) setIhdr;
  decltype(&png_write_info) writeInfo;
  decltype(&png_write_row) writeRow;
  decltype(&png_write_end) writeEnd;
};

bool load(PngLibrary& library) {
  void* handle = ::dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  return resolveSymbol(handle, "png_create_write_struct", library.createWriteStruct) &&
         resolveSymbol(handle, "png_create_info_struct", library.createInfoStruct) &&
         resolveSymbol(handle, "png_destroy_write_struct", library.destroyWriteStruct) &&
         resolveSymbol(handle, "png_set_longjmp_fn", library.setLongjmpFn) &&
         resolveSymbol(handle, "png_init_io", library.initIo) &&
         resolveSymbol(handle, "png_set_IHDR", library.setIhdr) &&
         resolveSymbol(handle, "png_write_info", library.writeInfo) &&
         resolveSymbol(handle, "png_write_row", library.writeRow) &&
         resolveSymbol(handle, "png_write_end", library.writeEnd);
}

const PngLibrary* pngLibrary() {
  static PngLibrary library{};
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}

}  // namespace

void writeScreenshot(const ScreenServices& screen, const std::string& path) {
  const DisplayMode& mode = screen.mode();
  if (!mode.graphics) return;
  // The screenshot is an extra: without libpng the conversion goes on.
  const PngLibrary* lib = pngLibrary();
  if (lib == nullptr) {
    std::fputs("tesselor: no screenshot is written: libpng16.so.16 cannot be loaded\n", stderr);
    return;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) raiseSystemError(errno);
  png_structp png = lib->createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib->createInfoStruct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(*lib->setLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf)))) {
    lib->destroyWriteStruct(&png, &info);
    std::fclose(file);
    throw NumberedError(errorcode::DeviceIoError);
  }
  lib->initIo(png, file);
  lib->setIhdr(png, info, static_cast<png_uint_32>(mode.width), static_cast<png_uint_32>(mode.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->writeInfo(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(mode.width) * 3);
  const auto pixels = screen.pixels();
  for (int y = 0; y < mode.height; ++y) {
    for (int x = 0; x < mode.width; ++x) {
      const Rgb666 colour =
          Rgb666::fromValue(screen.paletteEntry(pixels[static_cast<std::size_t>(y) * mode.width + x]));
      row[static_cast<std::size_t>(x) * 3] = colour.red8();
      row[static_cast<std::size_t>(x) * 3 + 1] = colour.green8();
      row[static_cast<std::size_t>(x) * 3 + 2] = colour.blue8();
    }
    lib->writeRow(png, row.data());
  }
  lib->writeEnd(png, nullptr);
  lib->destroyWriteStruct(&png, &info);
  if (std::fclose(file) != 0) raiseSystemError(errno);
}

}  // namespace tesselor

#endif
