#pragma once
// What a presenter may show beside the screen, in words of the display
// alone: two colour swatches side by side with their labels, and a closing
// report of lines with a picture to preview. The programs build their own
// things into these (the converter's colour match and end-of-run summary);
// neither is part of the screen model.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/rgb_image.h"

namespace tesselor {

// Two swatches a user compares by eye: the colour `shown` and the colour
// `proposed` for it, each a palette index of the screen, each with its
// labels (every label shorter than the one before it, for a narrow window).
// `notes` are further facts for a status line, the most important first;
// `choices` are the colours that can take the proposed place (palette
// values), which a presenter keeps apart from each other.
struct SwatchPair {
  int shown = 0;
  std::vector<std::string> shownLabels;
  int proposed = 0;
  std::vector<std::string> proposedLabels;
  std::vector<std::string> notes;
  std::vector<std::int32_t> choices;
};

// Lines of text and a picture to preview (empty when there is none), shown
// once a program's closing text is on the screen.
struct ClosingReport {
  std::vector<std::string> lines;
  RgbImage preview;
};

}  // namespace tesselor
