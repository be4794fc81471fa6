#include "screen/terminal/terminal_capabilities.h"

#include <algorithm>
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
#if !TESSELOR_HAVE_CHAFA
  static_cast<void>(lookup);
  return PixelProtocol::None;
#else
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
#endif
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
  const auto wantedColours = lookup("TESSELOR_COLOR");
  if ((colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit")) ||
      (wantedColours && *wantedColours == "24bit")) {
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

std::uint32_t xtermColour(int index) {
  if (index >= 232) {
    const auto level = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return level << 16 | level << 8 | level;
  }
  const int cube = index - 16;
  const auto level = [](int step) { return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(step)]); };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

std::vector<int> distinctXtermColours(const std::vector<std::uint32_t>& colours) {
  constexpr std::size_t kChoices = 6;
  const auto distance = [](std::uint32_t a, std::uint32_t b) {
    return squared(static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF)) +
           squared(static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF)) +
           squared(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF));
  };
  std::vector<int> chosen(colours.size());
  std::vector<bool> taken(256, false);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t colour = colours[i];
    std::size_t same = 0;
    while (same < i && colours[same] != colour) ++same;
    if (same < i) {
      chosen[i] = chosen[same];
      continue;
    }
    // The few nearest indices, nearest first.
    std::vector<std::pair<int, int>> nearest;  // distance, index
    for (int index = 16; index < 256; ++index) nearest.emplace_back(distance(colour, xtermColour(index)), index);
    std::partial_sort(nearest.begin(), nearest.begin() + kChoices, nearest.end());
    int pick = nearest.front().second;
    for (std::size_t k = 0; k < kChoices; ++k) {
      const int index = nearest[k].second;
      if (!taken[static_cast<std::size_t>(index)]) {
        pick = index;
        break;
      }
    }
    taken[static_cast<std::size_t>(pick)] = true;
    chosen[i] = pick;
  }
  return chosen;
}

}  // namespace tesselor
