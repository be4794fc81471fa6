#pragma once
// What the terminal on standard output can show, read from the environment:
// how many colours (none when NO_COLOR is set, 24-bit when COLORTERM says
// truecolor or 24bit, else the 256 of xterm), and whether it draws pixels
// through a graphics protocol (sixel or kitty).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tesselor {

enum class ColourDepth { None, Indexed256, TrueColour };
enum class PixelProtocol { None, Sixel, Kitty };

struct TerminalCapabilities {
  ColourDepth colours = ColourDepth::Indexed256;
  PixelProtocol pixels = PixelProtocol::None;
};

// `lookup` returns an environment variable's value, nothing when unset.
// TESSELOR_PIXELS=sixel, kitty or none overrides the pixel protocol found in
// libchafa's terminal database. NO_COLOR turns the pixel protocol off too.
TerminalCapabilities detectTerminalCapabilities(
    const std::function<std::optional<std::string>(const std::string&)>& lookup);

// The same, from this process's environment.
TerminalCapabilities detectTerminalCapabilities();

// The xterm 256-colour index nearest to an RGB colour (0xRRGGBB), from the
// 6 x 6 x 6 cube and the 24 greys (the 16 themed colours are left out).
int nearestXtermColour(std::uint32_t rgb);

}  // namespace tesselor
