#pragma once
// What the colour matcher asks the user to compare, in the words a presenter
// shows beside the screen: the picture's colour `pictureColour` (from 0) of
// `pictureColours`, and reference entry `candidate` (1 to 16, as the matcher
// counts them; its colour value, as the icon bytes hold it, is one less),
// shown in palette entry `candidateColour`.

#include "screen/display_items.h"

namespace tesselor {

class ScreenServices;

SwatchPair colourMatchComparison(const ScreenServices& screen, int pictureColour, int pictureColours, int candidate,
                                 int candidateColour);

// The reference entry (1 to 16) that looks nearest to a palette value (6-bit
// components), by the Oklab distance: a hint only, the user decides.
int nearestReferenceEntry(std::int32_t paletteValue);

}  // namespace tesselor
