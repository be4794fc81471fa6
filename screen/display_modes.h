#pragma once
// The display modes of the virtual VGA adapter, one row per mode.

#include <array>
#include <cstdint>
#include <optional>

namespace tesselor {

// The display adapter: VGA with every mode of kDisplayModes, or one that
// lacks the graphics modes, as a PC without VGA.
enum class Adapter { Vga, TextOnly };

struct DisplayMode {
  int number;  // the mode number the programs use
  int width;   // pixels; 0 for the text mode
  int height;
  int colours;      // colour numbers 0 .. colours - 1
  int textColumns;  // text grid
  int textRows;
  int textColour;  // the text colour a switch to the mode sets
  bool graphics;

  // The colour number a graphics mode draws for colour number `colour`
  // (0..255): a number past its last colour as the last one, so mode 12
  // draws 16 and up as 15 and the two-colour modes draw every number but 0
  // as 1.
  constexpr std::uint8_t drawn(int colour) const {
    return static_cast<std::uint8_t>(colour < colours ? colour : colours - 1);
  }
  // True when a graphics mode draws every colour number from 0 to `highest`
  // as itself (each mode's rule keeps a range from 0 up).
  constexpr bool drawsUnchanged(int highest) const {
    return graphics && highest >= 0 && highest <= 255 && drawn(highest) == highest;
  }
};

//                     mode width height colours columns rows colour graphics
inline constexpr std::array<DisplayMode, 5> kDisplayModes{{
    {13, 320, 200, 256, 40, 25, 15, true},
    {12, 640, 480, 16, 80, 30, 15, true},
    {11, 640, 480, 2, 80, 30, 1, true},
    {2, 640, 200, 2, 80, 25, 1, true},
    {0, 0, 0, 32, 80, 25, 7, false},
}};

inline constexpr std::optional<DisplayMode> findDisplayMode(int number) {
  for (const DisplayMode& mode : kDisplayModes) {
    if (mode.number == number) return mode;
  }
  return std::nullopt;
}

// A palette colour value: red + 256 x green + 65536 x blue, each 0..63.
struct Rgb666 {
  std::uint8_t red, green, blue;
  static constexpr Rgb666 fromValue(std::int32_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF)};
  }
  constexpr std::int32_t value() const { return red + 256 * green + 65536 * blue; }
  // Components widened to 8 bits for display (63 gives 255).
  constexpr std::uint8_t red8() const { return widen(red); }
  constexpr std::uint8_t green8() const { return widen(green); }
  constexpr std::uint8_t blue8() const { return widen(blue); }
  static constexpr std::uint8_t widen(std::uint8_t c) { return static_cast<std::uint8_t>((c << 2) | (c >> 4)); }
};

// True when the value is a palette colour value (all components 0..63).
constexpr bool isPaletteColourValue(std::int64_t value) { return value >= 0 && (value & ~0x3F3F3F) == 0; }

}  // namespace tesselor
