#pragma once
// The fixed 16-colour reference palette. Entry k (1 to 16) stands for the
// colour value k - 1 in the icon files; entries 1, 14, 15 and 16 also carry
// a grey level for the grey-scale match (entry 1 is shown black although
// its grey level is 5).

#include <array>
#include <cstdint>

namespace tesselor {

struct ReferenceColour {
  std::uint8_t red, green, blue;  // displayed colour, 0-63 each
  std::int16_t greyLevel;         // -1 where the entry has none
  constexpr std::int32_t paletteValue() const { return red + 256 * green + 65536 * blue; }
};

// Index 0 is reference entry 1.
//                                       red green blue grey
inline constexpr std::array<ReferenceColour, 16> kReferencePalette{{
    {0, 0, 0, 5},      // 1: colour value 0
    {5, 18, 5, -1},    // 2: 1
    {5, 42, 5, -1},    // 3: 2
    {5, 28, 5, -1},    // 4: 3
    {5, 5, 28, -1},    // 5: 4
    {5, 5, 54, -1},    // 6: 5
    {5, 39, 51, -1},   // 7: 6
    {50, 40, 8, -1},   // 8: 7
    {24, 18, 5, -1},   // 9: 8
    {23, 5, 5, -1},    // 10: 9
    {58, 5, 5, -1},    // 11: 10
    {63, 63, 5, -1},   // 12: 11
    {51, 5, 63, -1},   // 13: 12
    {16, 16, 16, 16},  // 14: 13
    {41, 41, 41, 41},  // 15: 14
    {61, 61, 61, 61},  // 16: 15
}};

// The reference colour of an icon file's colour value (0 to 15).
constexpr const ReferenceColour& referenceColourOf(int colourValue) {
  return kReferencePalette[static_cast<std::size_t>(colourValue)];
}

}  // namespace tesselor
