#pragma once
// What the terminal on standard output can show, read from the environment
// and the terminal's own description: how many colours (none when NO_COLOR
// is set; else as TESSELOR_COLOR says, 24bit, 256, 16 or none; else 24-bit
// when COLORTERM says truecolor or 24bit; else as many as the terminfo entry
// of TERM has, 256, 16 for 8 or 16, none for fewer; else xterm's 256), and
// whether it draws pixels through a graphics protocol (sixel or kitty).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesselor {

// Basic16: the 16 ANSI colours (SGR 30-37, 90-97 and 40-47, 100-107).
enum class ColourDepth { None, Basic16, Indexed256, TrueColour };
enum class PixelProtocol { None, Sixel, Kitty };

struct TerminalCapabilities {
  ColourDepth colours = ColourDepth::Indexed256;
  PixelProtocol pixels = PixelProtocol::None;
  bool preview = true;  // a preview of the icons at a run's end (TESSELOR_PREVIEW=none: none)
};

using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
// The colour count of a terminal's terminfo entry, by its TERM (-1 for none;
// nothing when the entry or the library is not found).
using TerminfoColours = std::function<std::optional<int>(const std::string&)>;

// `lookup` returns an environment variable's value, nothing when unset;
// `terminfoColours` tells a TERM's colours (left out: not known).
// TESSELOR_PIXELS=sixel, kitty or none overrides the pixel protocol found in
// libchafa's terminal database. NO_COLOR turns the pixel protocol off too.
TerminalCapabilities detectTerminalCapabilities(const EnvironmentLookup& lookup,
                                                const TerminfoColours& terminfoColours = {});

// The same, from this process's environment; the terminfo entry is read
// (libtinfo loaded) only when standard output is a terminal.
TerminalCapabilities detectTerminalCapabilities();

// The xterm 256-colour index that looks nearest to an RGB colour (0xRRGGBB)
// by the Oklab distance, so that a colour keeps its hue: from the 6 x 6 x 6
// cube and the 24 greys (the 16 themed colours are left out).
int nearestXtermColour(std::uint32_t rgb);

// An xterm 256-colour index for each of `colours` (0xRRGGBB), so that
// colours that differ stay different where the 240 colours of the cube and
// the greys allow, each in turn (earlier colours come first) taking by the
// Oklab distance: the first `keptApart` colours, the nearest index that no
// earlier, different colour took (so that they never share one); the next
// `nearestAnyway` colours, their nearest index whoever took it (a colour
// shown as near to its own as the terminal can); the rest, the nearest of
// their few nearest indices that no earlier, different colour took (the
// nearest when all are taken). Equal colours get equal indices.
std::vector<int> distinctXtermColours(const std::vector<std::uint32_t>& colours, std::size_t keptApart = 0,
                                      std::size_t nearestAnyway = 0);

// The RGB colour (0xRRGGBB) of an xterm colour index 16 to 255.
std::uint32_t xtermColour(int index);

// The ANSI colour 0 to 15 (0 to 7 the normal ones in ANSI's order, black,
// red, green, yellow, blue, magenta, cyan, white; 8 to 15 their bright forms)
// that looks nearest to an RGB colour by the Oklab distance, the ANSI
// colours taken at their standard VGA values (0xAA and 0x55 levels, the
// yellow a brown).
int nearestBasicColour(std::uint32_t rgb);

// The standard VGA value (0xRRGGBB) of an ANSI colour 0 to 15.
std::uint32_t basicColour(int index);

}  // namespace tesselor
