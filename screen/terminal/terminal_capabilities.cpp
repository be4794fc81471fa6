/*
 * Decides from environment variables, and from a terminfo lookup when one is passed in, how many
 * colours and which pixel protocol a terminal gets, and turns RGB colours into the palette indices
 * such a terminal takes. Detection settles the colour depth first, because a depth of None ends it
 * before a pixel protocol is considered. Matching compares Oklab distances against tables built on
 * first use. The single-colour lookups remember answers per thread, so they share no changing
 * state and need no lock, while the list lookup keeps its record of taken indices within one call.
 */
#include "screen/terminal/terminal_capabilities.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "screen/perceptual_colour.h"
#include "screen/terminal/chafa_library.h"
#include "screen/terminal/terminfo_colours.h"

namespace tesselor {
namespace {

// The levels of xterm's 6 x 6 x 6 colour cube.
constexpr std::array<int, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

PixelProtocol protocolFromChafa(const EnvironmentLookup& lookup) {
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
    // Unset variables are left out rather than passed as empty, so the database can tell the two
    // apart.
    if (auto value = lookup(name)) settings.push_back(std::string(name) + '=' + *value);
  }
  // These pointers lead into the strings of `settings`, so they are gathered only once that vector
  // has stopped growing, and it must outlive the detection call. The null at the end closes the
  // list, as in environ.
  std::vector<gchar*> environment;
  for (std::string& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  ChafaTermInfo* info = chafa->termDbDetect(chafa->termDbGetDefault(), environment.data());
  PixelProtocol protocol = PixelProtocol::None;
  // Kitty is asked about first, so a terminal that has both sequences gets Kitty.
  if (chafa->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    protocol = PixelProtocol::Kitty;
  } else if (chafa->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    protocol = PixelProtocol::Sixel;
  }
  chafa->termInfoUnref(info);
  return protocol;
#endif
}

ColourDepth colourDepthFrom(const EnvironmentLookup& lookup, const TerminfoColours& terminfoColours) {
  const auto noColour = lookup("NO_COLOR");
  // An empty NO_COLOR counts as unset.
  if (noColour && !noColour->empty()) return ColourDepth::None;
  // A value other than these four falls through to COLORTERM and TERM, as if the variable were
  // unset.
  if (const auto wanted = lookup("TESSELOR_COLOR")) {
    if (*wanted == "24bit") return ColourDepth::TrueColour;
    if (*wanted == "256") return ColourDepth::Indexed256;
    if (*wanted == "16") return ColourDepth::Basic16;
    if (*wanted == "none") return ColourDepth::None;
  }
  const auto colourTerm = lookup("COLORTERM");
  if (colourTerm && (*colourTerm == "truecolor" || *colourTerm == "24bit")) return ColourDepth::TrueColour;
  const auto term = lookup("TERM");
  // An empty `terminfoColours` tests false, so without a lookup the count is unknown and the 256
  // below applies.
  const std::optional<int> colours = term && terminfoColours ? terminfoColours(*term) : std::nullopt;
  // A terminal its description does not tell about: xterm's 256, which
  // nearly every terminal of today has.
  if (!colours || *colours >= 256) return ColourDepth::Indexed256;
  // Counts between the steps round down: 88 gives Basic16, while 4, or -1 for no colours, gives
  // None.
  return *colours >= 8 ? ColourDepth::Basic16 : ColourDepth::None;
}

}  // namespace

TerminalCapabilities detectTerminalCapabilities(const EnvironmentLookup& lookup,
                                                const TerminfoColours& terminfoColours) {
  TerminalCapabilities capabilities;
  const auto preview = lookup("TESSELOR_PREVIEW");
  // Set before the early return below, so the preview choice holds without colours too.
  capabilities.preview = !preview || *preview != "none";
  capabilities.colours = colourDepthFrom(lookup, terminfoColours);
  if (capabilities.colours == ColourDepth::None) return capabilities;
  const auto wanted = lookup("TESSELOR_PIXELS");
  if (wanted && *wanted == "sixel") {
    // A protocol named outright is taken without asking libchafa, so it works in a build that
    // lacks the library.
    capabilities.pixels = PixelProtocol::Sixel;
  } else if (wanted && *wanted == "kitty") {
    capabilities.pixels = PixelProtocol::Kitty;
  } else if (!wanted || (*wanted != "none" && *wanted != "symbols")) {
    // An unrecognised value is treated like an unset one; "none" and "symbols" skip this and keep
    // the default None.
    capabilities.pixels = protocolFromChafa(lookup);
  }
  return capabilities;
}

TerminalCapabilities detectTerminalCapabilities() {
  const auto lookup = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  if (::isatty(STDOUT_FILENO) == 0) return detectTerminalCapabilities(lookup);
  return detectTerminalCapabilities(lookup, terminfoColourCount);
}

// `index` must be 16 to 255, as nothing here checks it. Greys step by 10: 232 gives 0x080808 and
// 255 gives 0xEEEEEE. In the cube, 208 becomes 192, whose base-6 digits 5, 2, 0 pick the levels
// 255, 135, 0, so 0xFF8700.
std::uint32_t xtermColour(int index) {
  if (index >= 232) {
    const auto level = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return level << 16 | level << 8 | level;
  }
  const int cube = index - 16;
  const auto level = [](int step) { return static_cast<std::uint32_t>(kCubeLevels[static_cast<std::size_t>(step)]); };
  return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

namespace {

// The Oklab colours of xterm's indices 16 to 255, worked out once.
const std::array<Oklab, 240>& xtermOklab() {
  static const std::array<Oklab, 240> colours = [] {
    std::array<Oklab, 240> all{};
    for (int index = 16; index < 256; ++index) all[static_cast<std::size_t>(index - 16)] = oklabOf(xtermColour(index));
    return all;
  }();
  return colours;
}

// The 240 indices by their distance from `rgb`, nearest first (the lower
// index first where two are as near).
std::array<std::pair<double, int>, 240> xtermIndicesByDistance(std::uint32_t rgb) {
  const Oklab colour = oklabOf(rgb);
  std::array<std::pair<double, int>, 240> byDistance{};
  for (std::size_t i = 0; i < byDistance.size(); ++i) {
    byDistance[i] = {squaredDistance(colour, xtermOklab()[i]), static_cast<int>(i) + 16};
  }
  // The pairs leave here in index order; callers search or partly sort them. Pairs compare by
  // distance and then by index, which is what settles ties.
  return byDistance;
}

}  // namespace

int nearestXtermColour(std::uint32_t rgb) {
  // A frame asks for the same few colours over and over: the last answers
  // are kept, a slot for each of 4096 hashes of the colour.
  struct Remembered {
    std::uint32_t rgb = 0;
    // 0 marks an unused slot, which works because real answers start at 16.
    int index = 0;
  };
  static thread_local std::array<Remembered, 4096> remembered{};
  // The product wraps at 32 bits and the shift keeps its top 12, so the slot is always 0 to 4095:
  // colour 1 lands in 2531. Colours sharing a slot overwrite each other, hence the check of `rgb`
  // before an answer is reused.
  Remembered& slot = remembered[(rgb * 2654435761U) >> 20];
  if (slot.index != 0 && slot.rgb == rgb) return slot.index;
  const auto byDistance = xtermIndicesByDistance(rgb);
  const auto nearest = std::min_element(byDistance.begin(), byDistance.end());
  slot = Remembered{rgb, nearest->second};
  return nearest->second;
}

// The tiers go by position in `colours`, repeats included: with `keptApart` 2 and the list A, A,
// B, the second A uses up a place and B falls in the next tier.
std::vector<int> distinctXtermColours(const std::vector<std::uint32_t>& colours, std::size_t keptApart,
                                      std::size_t nearestAnyway) {
  constexpr std::size_t kChoices = 6;
  std::vector<int> chosen(colours.size());
  // Sized 256 so that an xterm index addresses it directly.
  std::vector<bool> taken(256, false);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const std::uint32_t colour = colours[i];
    std::size_t same = 0;
    while (same < i && colours[same] != colour) ++same;
    if (same < i) {
      chosen[i] = chosen[same];
      continue;
    }
    if (i >= keptApart && i < keptApart + nearestAnyway) {
      chosen[i] = nearestXtermColour(colour);
      // Marked even though this tier ignores marks, so that later colours keep off it.
      taken[static_cast<std::size_t>(chosen[i])] = true;
      continue;
    }
    auto byDistance = xtermIndicesByDistance(colour);
    // A colour to be kept apart may search all 240 indices; the others look at six, so they share
    // an index rather than drift to a distant hue.
    const std::size_t choices = i < keptApart ? byDistance.size() : kChoices;
    std::partial_sort(byDistance.begin(), byDistance.begin() + static_cast<std::ptrdiff_t>(choices), byDistance.end());
    // Stands when every choice is taken; for a kept-apart colour that takes 240 earlier distinct
    // indices.
    int pick = byDistance.front().second;
    for (std::size_t k = 0; k < choices; ++k) {
      const int index = byDistance[k].second;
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

namespace {

// The VGA values of the ANSI colours, in ANSI's order.
constexpr std::array<std::uint32_t, 16> kBasicColours{
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

}  // namespace

// The mask keeps the lookup inside the table: 16 wraps to 0.
std::uint32_t basicColour(int index) { return kBasicColours[static_cast<std::size_t>(index & 15)]; }

int nearestBasicColour(std::uint32_t rgb) {
  static const std::array<Oklab, 16> basic = [] {
    std::array<Oklab, 16> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = oklabOf(kBasicColours[i]);
    return all;
  }();
  // A frame asks for the same few colours over and over, each cell twice.
  struct Remembered {
    std::uint32_t rgb = 0;
    // Unlike the xterm table, 0 is a real answer here (black), so -1 marks an unused slot.
    int index = -1;
  };
  static thread_local std::array<Remembered, 4096> remembered{};
  Remembered& slot = remembered[(rgb * 2654435761U) >> 20];
  if (slot.index >= 0 && slot.rgb == rgb) return slot.index;
  const Oklab colour = oklabOf(rgb);
  int nearest = 0;
  for (int i = 1; i < 16; ++i) {
    // Strictly less, so the lower index wins a tie.
    if (squaredDistance(colour, basic[static_cast<std::size_t>(i)]) <
        squaredDistance(colour, basic[static_cast<std::size_t>(nearest)]))
      nearest = i;
  }
  slot = Remembered{rgb, nearest};
  return nearest;
}

}  // namespace tesselor
