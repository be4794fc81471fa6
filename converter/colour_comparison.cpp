/*
 * Builds the side-by-side comparison of one picture colour with one reference entry. The picture's
 * colour is read from the screen's palette and the proposed one from the reference table; both are
 * spelled out as 6-bit components in labels that run from the longest wording to the shortest. The
 * nearest-entry hint widens colours to 8 bits a channel and compares them in Oklab. Nothing here
 * changes the palette or keeps state between calls.
 */
#include "converter/colour_comparison.h"

#include <algorithm>
#include <string>

#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/perceptual_colour.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

// "(5,28,5)": the 6-bit components.
std::string components(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  std::string text(1, '(');
  text.append(std::to_string(colour.red)).append(1, ',');
  text.append(std::to_string(colour.green)).append(1, ',');
  text.append(std::to_string(colour.blue)).append(1, ')');
  return text;
}

}  // namespace

int nearestReferenceEntry(std::int32_t paletteValue) {
  const Oklab colour = oklabOf(rgbOf(paletteValue));
  int nearest = 1;
  // Never compared as 0: entry 1 always replaces it, so the loop needs no large starting distance.
  double nearestDistance = 0;
  for (int entry = 1; entry <= 16; ++entry) {
    const double distance =
        squaredDistance(colour, oklabOf(rgbOf(kReferencePalette[static_cast<std::size_t>(entry - 1)].paletteValue())));
    // The strict comparison keeps the lower entry number when two entries are equally near.
    if (entry == 1 || distance < nearestDistance) {
      nearest = entry;
      nearestDistance = distance;
    }
  }
  return nearest;
}

SwatchPair colourMatchComparison(const ScreenServices& screen, int pictureColour, int pictureColours, int candidate,
                                 int candidateColour) {
  const std::int32_t picture = screen.paletteEntry(pictureColour);
  // Must come before the table lookup: a candidate of 0 would index slot -1 and 17 would index
  // slot 16. The labels use the clamped number too.
  candidate = std::clamp(candidate, 1, 16);
  const std::int32_t proposed = kReferencePalette[static_cast<std::size_t>(candidate - 1)].paletteValue();
  // Counted from 1 for the user: colour 0 of 16 reads "1 of 16".
  const std::string ofAll = std::to_string(pictureColour + 1) + " of " + std::to_string(pictureColours);
  const std::string entry = "reference entry " + std::to_string(candidate);
  SwatchPair comparison;
  comparison.shown = pictureColour;
  const std::string shownComponents = components(picture), proposedComponents = components(proposed);
  // The words give way first: the components, which a user without colours
  // matches by, stay in the narrowest window.
  comparison.shownLabels = {"picture colour " + ofAll + " " + shownComponents,
                            "colour " + ofAll + " " + shownComponents, ofAll + " " + shownComponents, shownComponents};
  comparison.proposed = candidateColour;
  comparison.proposedLabels = {
      "proposed: " + entry + ", colour value " + std::to_string(candidate - 1) + " " + proposedComponents,
      entry + " " + proposedComponents, "entry " + std::to_string(candidate) + " " + proposedComponents,
      proposedComponents};
  comparison.notes = {"< > change", "ENTER takes it", "Ctrl-C quits",
                      "nearest: reference entry " + std::to_string(nearestReferenceEntry(picture))};
  // In table order, so choice i is reference entry i + 1.
  for (const ReferenceColour& colour : kReferencePalette) comparison.choices.push_back(colour.paletteValue());
  return comparison;
}

}  // namespace tesselor
