/*
 * Forwards to the key source, the pixel plane and the presenter of one ScreenServices, working on
 * its members directly and keeping no state of its own.
 */
#include "screen/display_extras.h"

#include <utility>

#include "platform/numbered_error.h"
#include "screen/screen_services.h"

namespace tesselor {

bool DisplayExtras::keyCanCome() const { return screen_.keys_.keyCanCome(); }

std::uint64_t DisplayExtras::quietPolls() const { return screen_.keys_.quietPolls(); }

void DisplayExtras::skipQuietPolls(std::uint64_t count) {
  // Reported first, so that changed pixels are not held back until after the skipped polls.
  screen_.reportPixels();
  screen_.keys_.skipQuietPolls(count);
}

void DisplayExtras::replacePixels(ZeroPages plane) {
  const DisplayMode& mode = screen_.mode_;
  // Mode 13 takes exactly 320 x 200 = 64000 pixels. A refused plane leaves the old pixels and
  // their generation as they were.
  if (!mode.graphics || plane.size() != static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height))
    throw NumberedError(errorcode::IllegalFunctionCall);
  screen_.pixels_ = std::move(plane);
  ++screen_.pixelGeneration_;
}

void DisplayExtras::showSwatches(const SwatchPair& swatches) { screen_.presenter_.coloursCompared(screen_, swatches); }

bool DisplayExtras::showsClosingReport() const { return screen_.presenter_.showsRunSummary(); }

void DisplayExtras::showClosingReport(const ClosingReport& report) { screen_.presenter_.runEnded(screen_, report); }

}  // namespace tesselor
