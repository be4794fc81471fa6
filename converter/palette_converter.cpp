#include "converter/palette_converter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/colour_comparison.h"
#include "converter/error_handlers.h"
#include "converter/options.h"
#include "platform/numbers.h"
#include "screen/display_extras.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr int kFirstCandidate = 2;
constexpr int kCandidateColour = 255;
constexpr int kInstructionColour = 15;
constexpr int kCandidateRow = 5;
constexpr int kLargestTolerance = 63;
// Eight full blocks (code page 437 character 219).
const std::string kBlockText(8, static_cast<char>(219));

constexpr int matchByWideningTolerance(int greyLevel) {
  for (int tolerance = 0; tolerance <= kLargestTolerance; ++tolerance) {
    int result = -1;
    for (std::size_t entry = 0; entry < kReferencePalette.size(); ++entry) {
      const int grey = kReferencePalette[entry].greyLevel;
      if (grey < 0) continue;
      if (grey == greyLevel + tolerance || grey == greyLevel - tolerance) result = static_cast<int>(entry);
    }
    if (result >= 0) return result;
  }
  return 0;  // not reached for levels 0-63
}

// The match of every level, worked out by the compiler: the search takes up
// to a thousand steps, and a 256-colour picture asks for it 256 times.
constexpr std::array<std::uint8_t, kLargestTolerance + 1> kGreyMatches = [] {
  std::array<std::uint8_t, kLargestTolerance + 1> matches{};
  for (std::size_t level = 0; level < matches.size(); ++level)
    matches[level] = static_cast<std::uint8_t>(matchByWideningTolerance(static_cast<int>(level)));
  return matches;
}();

}  // namespace

int greyScaleMatch(int greyLevel) {
  if (greyLevel >= 0 && greyLevel <= kLargestTolerance) return kGreyMatches[static_cast<std::size_t>(greyLevel)];
  return matchByWideningTolerance(greyLevel);
}

PaletteConverter::PaletteConverter(ScreenServices& screen, ErrorHandlers& handlers, const Options& options,
                                   PicturePalette& picturePalette, ColourRemapTable& colourRemap)
    : screen_(screen),
      handlers_(handlers),
      options_(options),
      picturePalette_(picturePalette),
      colourRemap_(colourRemap) {}

void PaletteConverter::startConversion() {
  if (options_.noPaletteConversion == 0) screen_.printText("Converting palette...", LineEnd::Yes);
}

void PaletteConverter::convertColour(int index, int red, int green, int blue) {
  // Components to 6 bits by dropping the two low bits.
  const int red6 = red / 4;
  const int green6 = green / 4;
  const int blue6 = blue / 4;
  picturePalette_[static_cast<std::size_t>(index)] = red6 + 256 * green6 + 65536 * blue6;
  if (options_.noPaletteConversion != 0) return;
  if (options_.greyScale != 0) {
    // The sum is whole, so the quotient is never halfway between two levels.
    const auto level = static_cast<int>(roundHalfEven((red6 + green6 + blue6) / 3.0));
    colourRemap_[static_cast<std::size_t>(index)] = greyScaleMatch(level);
  }
  screen_.printText(".", LineEnd::No);
}

void PaletteConverter::matchInteractively(int entryCount) {
  handlers_.switchGraphicsMode(13);
  screen_.loadPalette(picturePalette_);
  for (int colour = 0; colour < entryCount; ++colour) {
    screen_.clearScreen();
    screen_.setTextColour(kInstructionColour);
    screen_.printText("Use the < and > keys until these two", LineEnd::Yes);
    screen_.printText("colors are as close as possible to ", LineEnd::Yes);
    screen_.printText("each other then press ENTER", LineEnd::Yes);
    screen_.setTextColour(colour);
    screen_.printText(kBlockText, LineEnd::Yes);
    shownColour_ = colour;
    shownColours_ = entryCount;
    colourRemap_[static_cast<std::size_t>(colour)] = chooseCandidate() - 1;
  }
}

void PaletteConverter::showCandidate(int candidate) {
  screen_.setPaletteEntry(kCandidateColour, kReferencePalette[static_cast<std::size_t>(candidate - 1)].paletteValue());
  screen_.setTextColour(kCandidateColour);
  screen_.moveCursor(kCandidateRow, 1);
  screen_.printText(kBlockText, LineEnd::Yes);
  DisplayExtras(screen_).showSwatches(
      colourMatchComparison(screen_, shownColour_, shownColours_, candidate, kCandidateColour));
}

int PaletteConverter::chooseCandidate() {
  int candidate = kFirstCandidate;
  int shown = candidate;
  showCandidate(candidate);
  for (;;) {
    const std::string key = screen_.pollKey();
    if (key.empty()) {
      // No key waits: the row is brought up to date, then the wait replaces a
      // busy redraw (typed-ahead input used up raises error 62 here).
      if (shown != candidate) {
        showCandidate(candidate);
        shown = candidate;
      }
      screen_.waitForKey();
      continue;
    }
    if (key == "\r") return candidate;
    if (key == "," || key == "<") {
      candidate = candidate == 1 ? 16 : candidate - 1;
    } else if (key == "." || key == ">") {
      candidate = candidate == 16 ? 1 : candidate + 1;
    }
    // Every other key, an extended one included, is passed over; waiting
    // keys are all taken before the row is redrawn.
  }
}

}  // namespace tesselor
