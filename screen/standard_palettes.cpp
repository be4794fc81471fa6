#include "screen/standard_palettes.h"

#include <algorithm>

namespace tesselor {
namespace {

constexpr std::int32_t rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

}  // namespace

// black, blue, green, cyan, red, magenta, brown, light grey, dark grey, light
// blue, light green, light cyan, light red, light magenta, yellow, white.
const std::array<std::int32_t, 16> kDosColours{
    rgb(0, 0, 0),    rgb(0, 0, 42),   rgb(0, 42, 0),   rgb(0, 42, 42),  rgb(42, 0, 0),   rgb(42, 0, 42),
    rgb(42, 21, 0),  rgb(42, 42, 42), rgb(21, 21, 21), rgb(21, 21, 63), rgb(21, 63, 21), rgb(21, 63, 63),
    rgb(63, 21, 21), rgb(63, 21, 63), rgb(63, 63, 21), rgb(63, 63, 63),
};

void loadStandardPalette(const DisplayMode& mode, std::array<std::int32_t, 256>& palette) {
  palette.fill(0);
  if (mode.colours == 2) {
    palette[1] = rgb(63, 63, 63);
    return;
  }
  std::copy(kDosColours.begin(), kDosColours.end(), palette.begin());
  if (mode.colours < 256) return;
  // Mode 13's default palette: a grey ramp after the 16 text colours, then
  // hue ramps at three intensities and saturations.
  for (int i = 0; i < 16; ++i) {
    int level = (i * 63 + 7) / 15;
    palette[static_cast<std::size_t>(16 + i)] = rgb(level, level, level);
  }
  constexpr std::array<int, 3> kHigh{63, 28, 16};
  constexpr std::array<std::array<int, 3>, 3> kLow{{{0, 16, 31}, {0, 7, 14}, {0, 4, 8}}};
  std::size_t index = 32;
  for (int block = 0; block < 3; ++block) {
    for (int saturation = 0; saturation < 3; ++saturation) {
      const int high = kHigh[static_cast<std::size_t>(block)];
      const int low = kLow[static_cast<std::size_t>(block)][static_cast<std::size_t>(saturation)];
      // 24 hues around the colour wheel: blue to red to green and back.
      for (int step = 0; step < 24 && index < 248; ++step, ++index) {
        const int phase = step / 4;
        const int within = step % 4;
        const int rising = low + (high - low) * within / 4;
        const int falling = high - (high - low) * within / 4;
        int r = 0, g = 0, b = 0;
        switch (phase) {
          case 0: r = rising, g = low, b = high; break;
          case 1: r = high, g = low, b = falling; break;
          case 2: r = high, g = rising, b = low; break;
          case 3: r = falling, g = high, b = low; break;
          case 4: r = low, g = high, b = rising; break;
          default: r = low, g = falling, b = high; break;
        }
        palette[index] = rgb(r, g, b);
      }
    }
  }
}

}  // namespace tesselor
