#pragma once
// The standard palette each display mode loads when it is switched on.

#include <array>
#include <cstdint>

namespace tesselor {

// The 16 colours of the DOS text attributes (and of mode 12), as palette
// colour values.
extern const std::array<std::int32_t, 16> kDosColours;

// Fills `palette` with the standard palette of `mode`; entries the mode does
// not use are black.
void loadStandardPalette(int mode, std::array<std::int32_t, 256>& palette);

}  // namespace tesselor
