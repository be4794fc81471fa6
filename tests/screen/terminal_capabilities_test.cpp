// What the terminal can show, read from the environment.

#include "screen/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <map>

#include "screen/terminal/cell_frame.h"
#include "screen/terminal/terminfo_colours.h"

namespace tesselor {
namespace {

// Checks how colour depth, pixel protocol and preview are derived from environment variables, and
// how colours are matched to palettes of 16 and 256 entries and sent as escape sequences. The
// detection tests run tables of made-up environments through one of two helpers, which differ only
// in whether terminfo is also asked for a colour count. Both helpers answer from the table's map,
// and a name missing there gives nullopt, so an unset variable stays distinct from one set to an
// empty string. The remaining tests call the colour and frame functions directly and need no
// environment.
TerminalCapabilities detect(const std::map<std::string, std::string>& environment) {
  return detectTerminalCapabilities([&](const std::string& name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

// One row of a detection table. The map is the whole environment of the row: a variable not listed
// counts as unset, whatever the test process itself has set.
struct Case {
  std::map<std::string, std::string> environment;
  ColourDepth colours;
  PixelProtocol pixels;
};

// No terminfo lookup is passed here, so the expected values rest on the variables alone. That is
// why "foot" expects 256 colours whether or not the machine has an entry for it.
TEST(TerminalCapabilities, ColoursAndPixelProtocolFollowTheEnvironment) {
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "24bit"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_COLOR", "24bit"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_COLOR", "256"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{{"TERM", "xterm-kitty"}, {"COLORTERM", "truecolor"}}, ColourDepth::TrueColour, PixelProtocol::Kitty},
      {{{"TERM", "foot"}}, ColourDepth::Indexed256, PixelProtocol::Sixel},
      {{{"TERM", "foot"}, {"TESSELOR_PIXELS", "none"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PIXELS", "sixel"}}, ColourDepth::Indexed256, PixelProtocol::Sixel},
      {{{"TERM", "screen-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}},
       ColourDepth::Indexed256,
       PixelProtocol::None},
      // NO_COLOR set and not empty: no colours, and so no pixels either.
      {{{"TERM", "xterm-kitty"}, {"COLORTERM", "truecolor"}, {"NO_COLOR", "1"}},
       ColourDepth::None,
       PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, ColourDepth::Indexed256, PixelProtocol::None},
  };
  for (const Case& c : cases) {
    const TerminalCapabilities found = detect(c.environment);
    std::string where;
    // Labels a failure with the row's variables in the map's key order, for example
    // "COLORTERM=truecolor TERM=xterm-256color ".
    for (const auto& [name, value] : c.environment) where += name + '=' + value + ' ';
    EXPECT_EQ(found.colours, c.colours) << where;
    EXPECT_EQ(found.pixels, c.pixels) << where;
  }
}

// Same lookup as detect, but with terminfoColourCount as the second source, so the outcome also
// depends on the terminal entries installed on the machine.
TerminalCapabilities detectWithTerminfo(const std::map<std::string, std::string>& environment) {
  return detectTerminalCapabilities(
      [&](const std::string& name) -> std::optional<std::string> {
        auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      },
      terminfoColourCount);
}

TEST(TerminalCapabilities, TerminfoTellsTheColoursOfDebiansTerminalEntries) {
  // As `tput -T NAME colors` and `infocmp NAME` tell them (ncurses-base).
  const std::pair<const char*, int> entries[] = {
      {"xterm-256color", 256}, {"linux", 8}, {"xterm", 8}, {"vt100", -1}, {"dumb", -1},
  };
  // A count of -1 means the entry exists but states no colours, while nullopt means there is no
  // entry. An empty optional never equals an int, so a missing entry fails here even for vt100 and
  // dumb.
  for (const auto& [term, colours] : entries) EXPECT_EQ(terminfoColourCount(term), colours) << term;
  EXPECT_EQ(terminfoColourCount("no-such-terminal-anywhere"), std::nullopt);
  EXPECT_EQ(terminfoColourCount(""), std::nullopt);
}

// The terminfo count reaches the result in three ways: 8 becomes Basic16 (linux), -1 becomes None
// (vt100), and no entry falls back to Indexed256. A TESSELOR_COLOR value that is not recognised,
// such as "lots", leaves the decision to the other sources.
TEST(TerminalCapabilities, TheTerminalsDescriptionDecidesTheColoursUnlessTheEnvironmentSays) {
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{{"TERM", "linux"}}, ColourDepth::Basic16, PixelProtocol::None},
      {{{"TERM", "xterm"}}, ColourDepth::Basic16, PixelProtocol::None},
      {{{"TERM", "vt100"}}, ColourDepth::None, PixelProtocol::None},
      {{{"TERM", "dumb"}}, ColourDepth::None, PixelProtocol::None},
      // No entry, or no TERM: xterm's 256 colours, as before.
      {{{"TERM", "no-such-terminal-anywhere"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{}, ColourDepth::Indexed256, PixelProtocol::None},
      // COLORTERM and TESSELOR_COLOR come first; NO_COLOR before them.
      {{{"TERM", "linux"}, {"COLORTERM", "truecolor"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "vt100"}, {"COLORTERM", "24bit"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "linux"}, {"TESSELOR_COLOR", "256"}}, ColourDepth::Indexed256, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TESSELOR_COLOR", "16"}},
       ColourDepth::Basic16,
       PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_COLOR", "none"}}, ColourDepth::None, PixelProtocol::None},
      {{{"TERM", "dumb"}, {"TESSELOR_COLOR", "24bit"}}, ColourDepth::TrueColour, PixelProtocol::None},
      {{{"TERM", "linux"}, {"TESSELOR_COLOR", "24bit"}, {"NO_COLOR", "1"}}, ColourDepth::None, PixelProtocol::None},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_COLOR", "lots"}}, ColourDepth::Indexed256, PixelProtocol::None},
  };
  for (const Case& c : cases) {
    const TerminalCapabilities found = detectWithTerminfo(c.environment);
    std::string where;
    for (const auto& [name, value] : c.environment) where += name + '=' + value + ' ';
    EXPECT_EQ(found.colours, c.colours) << where;
    EXPECT_EQ(found.pixels, c.pixels) << where;
  }
}

TEST(TerminalCapabilities, SixteenColoursAreTheNearestOfTheVgaValues) {
  // The ANSI colours in their order, at the VGA's values: each is its own
  // nearest, and colours near them follow.
  const std::uint32_t vga[] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
                               0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
  // Checks both directions, index to RGB and back. The 16 values all differ, so each has distance
  // zero only to itself and the round trip has a single right answer. ANSI order puts red at 1 and
  // blue at 4.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(basicColour(i), vga[i]) << i;
    EXPECT_EQ(nearestBasicColour(vga[i]), i) << i;
  }
  // Worked out apart from this code (Python, Ottosson's formulas, its own
  // pow): 16 colours have no dark green, and by lightness the greens of
  // reference entries 2 and 4 come nearest the dark grey.
  const std::pair<std::uint32_t, int> nearest[] = {
      {0x144914, 8},  // reference entry 2, (5,18,5)
      {0x147114, 8},  // entry 4, (5,28,5)
      {0x14AA14, 2},  // entry 3, (5,42,5): green
      {0x5D1414, 8},  // entry 10, (23,5,5)
      {0xEB1414, 9},  // entry 11, (58,5,5): bright red
      {0x149ECF, 6},  // entry 7, (5,39,51): cyan
      {0xCFA220, 7},  // entry 8, (50,40,8): light grey
      {0x101010, 0}, {0x30B030, 2},
  };
  // The first row, for example, expects 8 (0x555555) for the dark green 0x144914, not 2
  // (0x00AA00), which has the hue but is much lighter.
  for (const auto& [rgb, ansi] : nearest) EXPECT_EQ(nearestBasicColour(rgb), ansi) << std::hex << rgb;
}

TEST(TerminalCapabilities, SixteenColoursPutABrightColourInTheForeground) {
  // A terminal of 8 colours shows the backgrounds 100-107 as 40-47, the
  // foregrounds 90-97 bright: a bright blank becomes a full block, a bright
  // lower half under a dark upper one a lower half block.
  struct CellCase {
    // Glyph, foreground and background, in that order: the 'x' row turns 0xAA0000 into foreground
    // code 31 and 0x55FF55 into background code 102.
    FrameCell cell;
    // Only the part that depends on the cell, background code before foreground code; the cursor
    // move and the final reset are added in the comparison.
    std::string sent;
  };
  // Swapping the halves pays only when the lower one alone is bright. In the third row the dark
  // red upper half becomes background 41 and the bright green foreground 92, so the glyph turns
  // from upper to lower half block. In the fourth both halves are bright, and the cell keeps its
  // glyph.
  const CellCase cases[] = {
      {{U' ', 0xFFFFFF, 0xFFFFFF}, "\x1b[107m\x1b[97m\u2588"},
      {{U' ', 0xAAAAAA, 0xAAAAAA}, "\x1b[47m\x1b[37m "},
      {{U'\u2580', 0xAA0000, 0x55FF55}, "\x1b[41m\x1b[92m\u2584"},
      {{U'\u2580', 0xFF5555, 0x55FF55}, "\x1b[102m\x1b[91m\u2580"},
      {{U'x', 0xAA0000, 0x55FF55}, "\x1b[102m\x1b[31mx"},
  };
  for (const CellCase& c : cases) {
    CellFrame next(1, 1);
    next.at(0, 0) = c.cell;
    std::string out;
    // The previous frame is an empty one, so the single cell counts as changed and is sent in
    // full.
    appendFrameDifference(out, CellFrame(), next, ColourDepth::Basic16);
    // Cell (0, 0) is addressed as 1;1 because terminal rows and columns count from one.
    EXPECT_EQ(out, "\x1b[1;1H" + c.sent + "\x1b[0m") << static_cast<unsigned>(c.cell.glyph);
  }
}

// Only the value "none" turns the preview off; an empty or other value leaves it on. NO_COLOR has
// no say in it, as the last two rows show.
TEST(TerminalCapabilities, ThePreviewIsLeftOutOnlyWhenAskedSo) {
  const std::pair<std::map<std::string, std::string>, bool> cases[] = {
      {{{"TERM", "xterm-256color"}}, true},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", "none"}}, false},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", "yes"}}, true},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", ""}}, true},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}, {"TESSELOR_PREVIEW", "none"}}, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true},
  };
  for (const auto& [environment, preview] : cases) {
    std::string where;
    for (const auto& [name, value] : environment) where += name + '=' + value + ' ';
    EXPECT_EQ(detect(environment).preview, preview) << where;
  }
}

TEST(TerminalCapabilities, NearestXtermColourTakesTheCubeOrTheGreyRamp) {
  // Black is also the cube's first corner, index 16; the expected indices here all lie at 16 or
  // above, outside the 16 basic colours.
  EXPECT_EQ(nearestXtermColour(0x000000), 16);
  EXPECT_EQ(nearestXtermColour(0xFFFFFF), 231);
  EXPECT_EQ(nearestXtermColour(0xFF0000), 196);
  // The cube's levels are 0, 95, 135, 175, 215 and 255, so 0x5F, 0x87 and 0xAF are levels 1, 2 and
  // 3, giving index 67.
  EXPECT_EQ(nearestXtermColour(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);  // exactly on the cube
  EXPECT_EQ(nearestXtermColour(0x808080), 244);                      // grey 8 + 10 x 12 = 128
  // The ramp starts at index 232 with grey 8 and rises by 10, so grey 18 is 232 + 1.
  EXPECT_EQ(nearestXtermColour(0x121212), 233);                      // grey 18
}

}  // namespace
}  // namespace tesselor
