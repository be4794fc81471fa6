#include "screen/terminal/terminal_capabilities.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "screen/terminal/chafa_library.h"

namespace tesselor {
namespace {

// The levels of xterm's 6 x 6 x 6 colour cube.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

int nearestCubeStep(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[static_cast<std::size_t>(i)] - value) <
        std::abs(kCubeLevels[static_cast<std::size_t>(best)] - value))
      best = i;
  }
  return best;
}

int squared(int value) { return value * value; }

PixelProtocol protocolFromChafa(const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  // libchafa's database knows which terminals speak sixel or kitty; it reads
  // the terminal's variables only. Without libchafa nothing draws pixels.
  const ChafaLibrary* chafa = chafaLibrary();
  if (chafa == nullptr) return PixelProtocol::None;
  std::vector<std::string> settings;
  for (const char* name : {"TERM", "TERM_PROGRAM", "TERM_PROGRAM_VERSION", "COLORTERM", "KITTY_WINDOW_ID",
                           "VTE_VERSION", "TMUX", "STY", "WT_SESSION", "KONSOLE_VERSION", "MLTERM"}) {
    if (auto value = lookup(name)) settings.push_back(std::string(name) + '=' + *value);
  }
  std::vector<gchar*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  ChafaTermInfo* info = chafa->termDbDetect(chafa->termDbGetDefault(), environment.data());
  PixelProtocol protocol = PixelProtocol::None;
  if (chafa->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    protocol = PixelProtocol::Kitty;
  } else if (chafa->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    protocol = PixelProtocol::Sixel;
  }
  chafa->termInfoUnref(info);
  return protocol;
}

}  // namespace

TerminalCapabilities detectTerminalCapabilities(
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  TerminalCapabilities capabilities;
  const auto noColour = lookup("NO_COLOR");
  if (noColour && !noColour->empty()) {
    capabilities.colours = ColourDepth::None;
    return capabilities;
  }
  const auto colourTerm = lookup("COLORTERM");
  if (colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit")) {
    capabilities.colours = ColourDepth::TrueColour;
  }
  const auto wanted = lookup("TESSELOR_PIXELS");
  if (wanted && *wanted == "sixel") {
    capabilities.pixels = PixelProtocol::Sixel;
  } else if (wanted && *wanted == "kitty") {
    capabilities.pixels = PixelProtocol::Kitty;
  } else if (!wanted || (*wanted != "none" && *wanted != "symbols")) {
    capabilities.pixels = protocolFromChafa(lookup);
  }
  return capabilities;
}

TerminalCapabilities detectTerminalCapabilities() {
  return detectTerminalCapabilities([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

int nearestXtermColour(std::uint32_t rgb) {
  const int red = static_cast<int>((rgb >> 16) & 0xFF);
  const int green = static_cast<int>((rgb >> 8) & 0xFF);
  const int blue = static_cast<int>(rgb & 0xFF);
  const int r = nearestCubeStep(red), g = nearestCubeStep(green), b = nearestCubeStep(blue);
  const int cubeDistance = squared(kCubeLevels[static_cast<std::size_t>(r)] - red) +
                           squared(kCubeLevels[static_cast<std::size_t>(g)] - green) +
                           squared(kCubeLevels[static_cast<std::size_t>(b)] - blue);
  // Greys 232..255 are 8, 18, ..., 238.
  const int mean = (red + green + blue) / 3;
  int grey = (mean - 8 + 5) / 10;
  grey = grey < 0 ? 0 : (grey > 23 ? 23 : grey);
  const int level = 8 + 10 * grey;
  const int greyDistance = squared(level - red) + squared(level - green) + squared(level - blue);
  if (greyDistance < cubeDistance) return 232 + grey;
  return 16 + 36 * r + 6 * g + b;
}

}  // namespace tesselor
