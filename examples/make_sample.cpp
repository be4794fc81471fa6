// Writes examples/SAMPLE.GIF: a 640 x 480 picture in 16 colours (rings over
// a diagonal ramp), encoded as GIF87a by giflib.

#include <cmath>
#include <cstdio>
#include <fstream>

#include "support/gif_fixtures.h"

int main(int argc, char** argv) {
  using namespace tesselor::testing;
  Picture picture = flatPicture(640, 480, 4, 0);
  // A ramp of 16 colours from dark blue to light yellow, so that the grey
  // conversion (option G) keeps the rings apart.
  for (int i = 0; i < 16; ++i) {
    picture.colours[static_cast<std::size_t>(i)] = {
        static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(120 + i * 4)};
  }
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const double ring = std::hypot(x - 320.0, y - 200.0) / 24.0;
      const int value = (static_cast<int>(ring) * 5 + (x + y) / 80) % 16;
      picture.indices[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(value);
    }
  }
  const Bytes gif = encodeWithGiflib(picture);
  std::ofstream out(argc > 1 ? argv[1] : "SAMPLE.GIF", std::ios::binary);
  out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  std::printf("%zu bytes\n", gif.size());
  return out ? 0 : 1;
}
