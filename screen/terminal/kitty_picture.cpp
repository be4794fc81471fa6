#include "screen/terminal/kitty_picture.h"

#include <dlfcn.h>

#include <vector>

#include "screen/shared_library.h"

namespace tesselor {
namespace {

// zlib's one-call compression, as zlib.h declares it (uLong is unsigned long).
struct Zlib {
  int (*compress2)(unsigned char* destination, unsigned long* destinationLength, const unsigned char* source,
                   unsigned long sourceLength, int level) = nullptr;
  unsigned long (*compressBound)(unsigned long sourceLength) = nullptr;
};

const Zlib* zlib() {
  static Zlib library;
  static const bool loaded = [] {
    void* handle = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    return handle != nullptr && resolveSymbol(handle, "compress2", library.compress2) &&
           resolveSymbol(handle, "compressBound", library.compressBound);
  }();
  return loaded ? &library : nullptr;
}

// The fastest level: flat colours compress nearly as well, and a frame
// during decoding must not wait for the compression.
constexpr int kCompressionLevel = 1;
// The protocol takes the data in chunks of at most 4096 base64 bytes.
constexpr std::size_t kChunk = 4096;

}  // namespace

std::string base64(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((length + 2) / 3 * 4);
  for (std::size_t i = 0; i < length; i += 3) {
    const unsigned value = static_cast<unsigned>(bytes[i]) << 16 |
                           (i + 1 < length ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0U) |
                           (i + 2 < length ? static_cast<unsigned>(bytes[i + 2]) : 0U);
    text += kDigits[(value >> 18) & 63];
    text += kDigits[(value >> 12) & 63];
    text += i + 1 < length ? kDigits[(value >> 6) & 63] : '=';
    text += i + 2 < length ? kDigits[value & 63] : '=';
  }
  return text;
}

std::string kittyPicture(const RgbImage& image, int columns, int rows) {
  const Zlib* z = zlib();
  if (z == nullptr || image.width <= 0 || image.height <= 0 || columns <= 0 || rows <= 0) return {};
  unsigned long length = z->compressBound(image.samples.size());
  std::vector<unsigned char> compressed(length);
  if (z->compress2(compressed.data(), &length, image.samples.data(), image.samples.size(), kCompressionLevel) != 0) {
    return {};
  }
  const std::string data = base64(compressed.data(), length);
  // 24-bit pixels, zlib-compressed, shown at once in the cells given; q=2:
  // no reply, which would come in as keys.
  std::string out = "\x1b_Ga=T,f=24,o=z,q=2,s=" + std::to_string(image.width) + ",v=" + std::to_string(image.height) +
                    ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows);
  for (std::size_t at = 0; at < data.size() || at == 0; at += kChunk) {
    if (at > 0) out += "\x1b_G";
    out += at + kChunk < data.size() ? (at == 0 ? ",m=1;" : "m=1;") : (at == 0 ? ";" : "m=0;");
    out.append(data, at, kChunk);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace tesselor
