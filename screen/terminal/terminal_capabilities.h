#pragma once
// What the terminal on standard output can show, read from the environment:
// how many colours (none when NO_COLOR is set, 24-bit when COLORTERM says
// truecolor or 24bit or TESSELOR_COLOR says 24bit, else the 256 of xterm),
// and whether it draws pixels through a graphics protocol (sixel or kitty).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// An xterm 256-colour index for each of `colours` (0xRRGGBB), so that
// colours that differ stay different where the 240 colours of the cube and
// the greys allow: each colour in turn takes the nearest of its few nearest
// indices that no earlier, different colour took (the nearest when all are
// taken). Equal colours get equal indices; earlier colours come first.
std::vector<int> distinctXtermColours(const std::vector<std::uint32_t>& colours);

// The RGB colour (0xRRGGBB) of an xterm colour index 16 to 255.
std::uint32_t xtermColour(int index);

}  // namespace tesselor
