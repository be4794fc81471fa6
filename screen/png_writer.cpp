#include "screen/png_writer.h"

#if !TESSELOR_HAVE_PNG

namespace tesselor {

// Built without libpng's headers: no PNG can be written, and nothing else
// of the run depends on one.
void writePng(const RgbImage&, const std::string& path, const std::vector<std::string>&, PngEffort) {
  throw PngWriteError(path + ": PNG output is not available: built without libpng");
}

}  // namespace tesselor

#else

#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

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
         resolveSymbol(handle, "png_set_filter", library.setFilter);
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
  std::FILE* file;
  int systemError;    // errno of a failed write, else 0
  char message[200];  // libpng's own reason, when it gave one
  std::jmp_buf failed;
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getErrorPtr(png));
  std::snprintf(context.message, sizeof context.message, "%s", message != nullptr ? message : "libpng failed");
  std::longjmp(context.failed, 1);
}

void onWarning(png_structp, png_const_charp) {}  // nothing libpng warns of stops the picture

void onWrite(png_structp png, png_bytep data, std::size_t length) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getIoPtr(png));
  if (std::fwrite(data, 1, length, context.file) != length) {
    context.systemError = errno;
    onError(png, "write failed");
  }
}

void onFlush(png_structp png) {
  PngContext& context = *static_cast<PngContext*>(pngLibrary()->getIoPtr(png));
  if (std::fflush(context.file) != 0) {
    context.systemError = errno;
    onError(png, "write failed");
  }
}

// The PNG stream of `image` into context.file; false on failure, with the
// reason in the context. Nothing here has a destructor, so a longjmp from
// libpng back to the setjmp skips none; png and info are set before the
// setjmp and never changed after it, so they hold their values there.
[[gnu::noinline]] bool writeRows(PngContext& context, const RgbImage& image, PngEffort effort) {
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
  lib.setIhdr(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
              PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (effort == PngEffort::Fastest) {
    lib.setCompressionLevel(png, 1);
    // Rows of a few flat colours: the filters would gain little.
    lib.setFilter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  lib.writeInfo(png, info);
  for (int y = 0; y < image.height; ++y) lib.writeRow(png, image.at(0, y));
  lib.writeEnd(png, nullptr);
  lib.destroyWriteStruct(&png, &info);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string reasonOf(const PngContext& context) {
  if (context.systemError != 0) return std::strerror(context.systemError);
  if (context.message[0] != '\0') return std::string("libpng: ") + context.message;
  return "libpng cannot start (out of memory)";
}

constexpr const char* kNotRegular = "exists and is not a regular file; it is left as it is";

// Refuses a place that holds anything but a regular file, or one of the
// program's inputs (links followed, compared by device and inode).
void checkPlace(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat place {};
  if (::stat(path.c_str(), &place) != 0) return;
  if (!S_ISREG(place.st_mode)) throw PngWriteError(path + ": " + kNotRegular);
  for (const std::string& input : inputs) {
    struct stat read {};
    if (::stat(input.c_str(), &read) == 0 && read.st_dev == place.st_dev && read.st_ino == place.st_ino) {
      throw PngWriteError(path + ": is " + input + ", which this run reads; it is not written over");
    }
  }
}

// Opens `path` for writing, never waiting on a FIFO; the check after opening
// sees the file that was opened, should the name have been replaced since
// it was looked at.
std::FILE* openRegular(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) throw PngWriteError(path + ": " + (errno == ENXIO ? kNotRegular : std::strerror(errno)));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    throw PngWriteError(path + ": " + kNotRegular);
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    throw PngWriteError(path + ": " + std::strerror(error));
  }
  return file;
}

}  // namespace

void writePng(const RgbImage& image, const std::string& path, const std::vector<std::string>& inputs,
              PngEffort effort) {
  PngContext context{};
  context.library = pngLibrary();
  if (context.library == nullptr) throw PngWriteError(path + ": " + kLibraryName + " cannot be loaded");
  checkPlace(path, inputs);
  std::unique_ptr<std::FILE, FileCloser> file(openRegular(path));
  context.file = file.get();
  bool written = writeRows(context, image, effort);
  if (written && std::fflush(file.get()) != 0) {
    context.systemError = errno;
    written = false;
  }
  if (std::fclose(file.release()) != 0 && written) {
    context.systemError = errno;
    written = false;
  }
  if (!written) {
    // A broken picture is no use to anyone (the file is a regular one).
    ::unlink(path.c_str());
    throw PngWriteError(path + ": " + reasonOf(context));
  }
}

}  // namespace tesselor

#endif  // TESSELOR_HAVE_PNG
