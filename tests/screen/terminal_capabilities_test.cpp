// What the terminal can show, read from the environment.

#include "screen/terminal/terminal_capabilities.h"

#include <gtest/gtest.h>

#include <map>

namespace tesselor {
namespace {

// Runs made-up environments through the terminal detection and checks the colour depth, pixel
// protocol and preview flag that come out, then checks how 24-bit colours map to xterm indices.
// The helper here turns a map into the lookup callback that the detection is given, so a table row
// states its variables in the test itself. Two tests walk such tables; the colour test calls its
// function directly.
TerminalCapabilities detect(const std::map<std::string, std::string>& environment) {
  return detectTerminalCapabilities([&](const std::string& name) -> std::optional<std::string> {
    auto found = environment.find(name);
    // An unset name gives nullopt, but a name set to "" gives an empty string, so the rows with an
    // empty NO_COLOR or TESSELOR_PREVIEW do test a variable that is set.
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

struct Case {
  std::map<std::string, std::string> environment;
  ColourDepth colours;
  PixelProtocol pixels;
};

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
    // A mismatch does not stop the loop, so the message must identify its row. The map sorts by
    // name: "COLORTERM=truecolor TERM=xterm-kitty ", whatever order the row was written in.
    for (const auto& [name, value] : c.environment) where += name + '=' + value + ' ';
    EXPECT_EQ(found.colours, c.colours) << where;
    EXPECT_EQ(found.pixels, c.pixels) << where;
  }
}

TEST(TerminalCapabilities, ThePreviewIsLeftOutOnlyWhenAskedSo) {
  const std::pair<std::map<std::string, std::string>, bool> cases[] = {
      {{{"TERM", "xterm-256color"}}, true},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", "none"}}, false},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", "yes"}}, true},
      {{{"TERM", "xterm-256color"}, {"TESSELOR_PREVIEW", ""}}, true},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}, {"TESSELOR_PREVIEW", "none"}}, false},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, true},
  };
  // Only the value "none" turns the preview off; an empty value or "yes" leaves it on, and
  // NO_COLOR by itself does not change it.
  for (const auto& [environment, preview] : cases) {
    std::string where;
    for (const auto& [name, value] : environment) where += name + '=' + value + ' ';
    EXPECT_EQ(detect(environment).preview, preview) << where;
  }
}

TEST(TerminalCapabilities, NearestXtermColourTakesTheCubeOrTheGreyRamp) {
  // Black and white are opposite corners of the colour cube: 16 + 0 and 16 + 36 x 5 + 6 x 5 + 5 =
  // 231. The grey ramp, from 8 to 238, has neither.
  EXPECT_EQ(nearestXtermColour(0x000000), 16);
  EXPECT_EQ(nearestXtermColour(0xFFFFFF), 231);
  EXPECT_EQ(nearestXtermColour(0xFF0000), 196);
  // The cube's levels are 0, 95, 135, 175, 215 and 255, so these components are levels 1, 2 and 3,
  // giving index 67.
  EXPECT_EQ(nearestXtermColour(0x5F87AF), 16 + 36 * 1 + 6 * 2 + 3);  // exactly on the cube
  // The ramp starts at index 232, so step 12 is 244, and step 1 in the next line is 233.
  EXPECT_EQ(nearestXtermColour(0x808080), 244);                      // grey 8 + 10 x 12 = 128
  EXPECT_EQ(nearestXtermColour(0x121212), 233);                      // grey 18
}

}  // namespace
}  // namespace tesselor
