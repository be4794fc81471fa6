#pragma once
// How far apart two colours look: Oklab (Bjorn Ottosson's perceptual colour
// space, in which equal distances look about equally far apart and a colour
// keeps its hue as it gets lighter or darker). Colours are 0xRRGGBB in sRGB.
// Nothing here calls libm: a run that never asks for it does not load it.

#include <cstdint>

namespace tesselor {

struct Oklab {
  double lightness = 0;  // 0 black to 1 white
  double a = 0;          // green (negative) to red
  double b = 0;          // blue (negative) to yellow
};

// An sRGB component (0 to 255) made linear (0 to 1).
double linearComponent(std::uint8_t component);

Oklab oklabOf(std::uint32_t rgb);

// The square of the Oklab distance (the order of distances is that of the
// distances themselves).
double squaredDistance(const Oklab& first, const Oklab& second);
double perceptualDistance(std::uint32_t first, std::uint32_t second);

}  // namespace tesselor
