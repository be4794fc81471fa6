#pragma once
// The standard palette each display mode loads when it is switched on.

#include <array>
#include <cstdint>

#include "screen/display_modes.h"

namespace tesselor {

// The 16 colours of the DOS text attributes (and of mode 12), as palette
// colour values.
extern const std::array<std::int32_t, 16> kDosColours;

// Fills `palette` with the standard palette of `mode`: black and white in the
// two-colour modes, the 16 DOS colours in the others, followed in the
// 256-colour mode by grey and hue ramps; entries the mode does not use are
// black.
void loadStandardPalette(const DisplayMode& mode, std::array<std::int32_t, 256>& palette);

}  // namespace tesselor
