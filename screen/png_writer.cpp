#include "screen/png_writer.h"

#if !TESSELOR_HAVE_PNG

namespace tesselor {

// Built without libpng's headers: no PNG can be written, and nothing else
// of the run depends on one.
void writePng(const RgbImage&, FileSystem&, const std::string& path, PngEffort) {
  throw PngWriteError(path + ": PNG output is not available: built without libpng");
}

}  // namespace tesselor

#else

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/numbered_error.h"
#include "platform/output_file.h"
#include "screen/shared_library.h"

namespace tesselor {
namespace {

constexpr const char* kLibraryName = "libpng16.so.16";

struct PngLibrary {
  decltype(&png_create_write_struct) createWriteStruct;
  decltype(&png_create_info_struct) createInfoStruct;
  decltype(&png_destroy_write_struct) destroyWriteStruct;
  decltype(&png_get_io_ptr) getIoPtr;
  decltype(&png_get_error_ptr) getErrorPtr;
  decltype(&png_set_write_fn) setWriteFn;
  decltype(&png_set_IHDR) setIhdr;
  decltype(&png_write_info) writeInfo;
  decltype(&png_write_row) writeRow;
  decltype(&png_write_end) writeEnd;
  decltype(&png_set_compression_level) setCompressionLevel;
  decltype(&png_set_filter) setFilter;
  decltype(&png_set_PLTE) setPlte;
  decltype(&png_set_compression_strategy) setCompressionStrategy;
};

bool load(PngLibrary& library) {
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  return resolveSymbol(handle, "png_create_write_struct", library.createWriteStruct) &&
         resolveSymbol(handle, "png_create_info_struct", library.createInfoStruct) &&
         resolveSymbol(handle, "png_destroy_write_struct", library.destroyWriteStruct) &&
         resolveSymbol(handle, "png_get_io_ptr", library.getIoPtr) &&
         resolveSymbol(handle, "png_get_error_ptr", library.getErrorPtr) &&
         resolveSymbol(handle, "png_set_write_fn", library.setWriteFn) &&
         resolveSymbol(handle, "png_set_IHDR", library.setIhdr) &&
         resolveSymbol(handle, "png_write_info", library.writeInfo) &&
         resolveSymbol(handle, "png_write_row", library.writeRow) &&
         resolveSymbol(handle, "png_write_end", library.writeEnd) &&
         resolveSymbol(handle, "png_set_compression_level", library.setCompressionLevel) &&
         resolveSymbol(handle, "png_set_filter", library.setFilter) &&
         resolveSymbol(handle, "png_set_PLTE", library.setPlte) &&
         resolveSymbol(handle, "png_set_compression_strategy", library.setCompressionStrategy);
}

const PngLibrary* pngLibrary() {
  static PngLibrary library{};
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}

// What libpng's callbacks share with the writer. Plain data only: libpng
// reports a failure by a longjmp back into writeRows, which must not skip a
// destructor.
struct PngContext {
  const PngLibrary* library;
  OutputFile* file;
  char failure[600];  // what failed, "PATH: reason", when a write failed
  char message[200];  // libpng's own reason, when it gave one
  std::jmp_buf failed;
};

// Writes through the output file; a failure is kept in the context (no
// exception may cross libpng's frames). False when it failed.
bool writeOut(PngContext& context, png_bytep data, std::size_t length) {
  try {
    if (length > 0) context.file->write({data, length});
    if (length == 0) context.file->flush();
    return true;
  } catch (const NumberedError& error) {
    std::snprintf(context.failure, sizeof context.failure, "%s",
                  error.detail().empty() ? error.what() : error.detail().c_str());
  } catch (const std::bad_alloc&) {
    std::snprintf(context.failure, sizeof context.failure, "out of memory");
  }
  return false;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getErrorPtr(png));
  std::snprintf(context.message, sizeof context.message, "%s", message != nullptr ? message : "libpng failed");
  std::longjmp(context.failed, 1);
}

void onWarning(png_structp, png_const_charp) {}  // nothing libpng warns of stops the picture

void onWrite(png_structp png, png_bytep data, std::size_t length) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getIoPtr(png));
  if (!writeOut(context, data, length)) onError(png, "write failed");
}

void onFlush(png_structp png) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getIoPtr(png));
  if (!writeOut(context, nullptr, 0)) onError(png, "write failed");
}

// A picture of at most 16 colours as a 4-bit palette picture: the
// colours, and the rows of indices, two pixels a byte.
struct PalettePicture {
  std::vector<png_color> colours;
  std::vector<std::uint8_t> rows;
  std::size_t rowBytes = 0;
};

// Nothing when the picture has more than 16 colours. (The icon sheets hold
// the few colours of a mode: a sixth of the RGB bytes to compress.)
std::optional<PalettePicture> asPalette(const RgbImage& image) {
  PalettePicture palette;
  palette.rowBytes = (static_cast<std::size_t>(image.width) + 1) / 2;
  palette.rows.assign(palette.rowBytes * static_cast<std::size_t>(image.height), 0);
  // Each colour met, by a hash of it: its index, or -1 for none yet.
  constexpr std::size_t kSlots = 64;
  std::uint32_t slotColour[kSlots] = {};
  int slotIndex[kSlots];
  std::fill(std::begin(slotIndex), std::end(slotIndex), -1);
  std::size_t count = 0;
  const std::uint8_t* pixel = image.samples.data();
  for (int y = 0; y < image.height; ++y) {
    std::uint8_t* row = palette.rows.data() + palette.rowBytes * static_cast<std::size_t>(y);
    for (int x = 0; x < image.width; ++x, pixel += 3) {
      const std::uint32_t colour = std::uint32_t{pixel[0]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[2];
      std::size_t slot = (colour * 0x9E3779B1u) >> 26;
      while (slotIndex[slot] >= 0 && slotColour[slot] != colour) slot = (slot + 1) % kSlots;
      if (slotIndex[slot] < 0) {
        if (count == 16) return std::nullopt;
        slotColour[slot] = colour;
        slotIndex[slot] = static_cast<int>(count++);
        palette.colours.push_back({pixel[0], pixel[1], pixel[2]});
      }
      const auto index = static_cast<std::uint8_t>(slotIndex[slot]);
      row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
    }
  }
  return palette;
}

// The PNG stream of `image` into context.file; false on failure, with the
// reason in the context. Nothing here has a destructor, so a longjmp from
// libpng back to the setjmp skips none; png and info are set before the
// setjmp and never changed after it, so they hold their values there.
// With `palette` its indices are written in place of the RGB samples.
[[gnu::noinline]] bool writeRows(PngContext& context, const RgbImage& image, PngEffort effort,
                                 const PalettePicture* palette) {
  const PngLibrary& lib = *context.library;
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  if (png == nullptr) return false;
  png_infop info = lib.createInfoStruct(png);
  if (info == nullptr) {
    lib.destroyWriteStruct(&png, nullptr);
    return false;
  }
  if (setjmp(context.failed) != 0) {
    lib.destroyWriteStruct(&png, &info);
    return false;
  }
  lib.setWriteFn(png, &context, onWrite, onFlush);
  const auto width = static_cast<png_uint_32>(image.width);
  const auto height = static_cast<png_uint_32>(image.height);
  if (palette) {
    lib.setIhdr(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
    lib.setPlte(png, info, palette->colours.data(), static_cast<int>(palette->colours.size()));
  } else {
    lib.setIhdr(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
  }
  if (effort == PngEffort::Fastest) {
    lib.setCompressionLevel(png, 1);
    lib.setCompressionStrategy(png, Z_RLE);
    // Rows of a few flat colours: the filters would gain little.
    lib.setFilter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  lib.writeInfo(png, info);
  for (int y = 0; y < image.height; ++y) {
    lib.writeRow(png,
                 palette ? palette->rows.data() + palette->rowBytes * static_cast<std::size_t>(y) : image.at(0, y));
  }
  lib.writeEnd(png, nullptr);
  lib.destroyWriteStruct(&png, &info);
  return true;
}

// The reason, after the path, of a picture not written.
std::string reasonOf(const PngContext& context, const std::string& path) {
  if (context.failure[0] != '\0') return context.failure;
  if (context.message[0] != '\0') return path + ": libpng: " + context.message;
  return path + ": libpng cannot start (out of memory)";
}

std::string whatFailed(const NumberedError& error, const std::string& path) {
  return error.detail().empty() ? path + ": " + error.what() : error.detail();
}

}  // namespace

void writePng(const RgbImage& image, FileSystem& files, const std::string& path, PngEffort effort) {
  PngContext context{};
  context.library = pngLibrary();
  if (context.library == nullptr) throw PngWriteError(path + ": " + kLibraryName + " cannot be loaded");
  std::optional<OutputFile> file;
  try {
    file.emplace(files.createForWriting(path));
  } catch (const NumberedError& error) {
    throw PngWriteError(whatFailed(error, path));
  }
  context.file = &*file;
  const std::optional<PalettePicture> palette =
      effort == PngEffort::Fastest ? asPalette(image) : std::optional<PalettePicture>();
  bool written = writeRows(context, image, effort, palette ? &*palette : nullptr);
  if (written) {
    try {
      file->close();
    } catch (const NumberedError& error) {
      std::snprintf(context.failure, sizeof context.failure, "%s", whatFailed(error, path).c_str());
      written = false;
    }
  }
  if (!written) {
    file.reset();
    // A broken picture is no use to anyone (the file is a regular one,
    // created or emptied by this run).
    // Only under its own spelling: the lookup's other cases are other files.
    try {
      if (files.findExisting(path) == withForwardSlashes(path)) files.removeFile(path);
    } catch (const NumberedError&) {
    }
    throw PngWriteError(reasonOf(context, path));
  }
}

}  // namespace tesselor

#endif  // TESSELOR_HAVE_PNG
