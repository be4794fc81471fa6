#pragma once
// DisplayExtras: what a program drives on the display beyond the screen's
// own operations (screen_services.h): the key source's polls counted in
// bulk, a whole pixel plane handed to the screen at once, and the things a
// presenter may show beside the screen (display_items.h). A view of one
// ScreenServices, made wherever it is needed; the screen model itself holds
// only the screen.

#include <cstdint>

#include "screen/display_items.h"
#include "screen/zero_pages.h"

namespace tesselor {

class ScreenServices;

class DisplayExtras {
 public:
  explicit DisplayExtras(ScreenServices& screen) : screen_(screen) {}

  // False only when no pollKey can ever find a key again.
  bool keyCanCome() const;
  // How many of the next pollKey calls are certain to find no key.
  std::uint64_t quietPolls() const;
  // Counts `count` polls (at most quietPolls()) as made; like pollKey it
  // tells the presenter when pixels changed.
  void skipQuietPolls(std::uint64_t count);

  // Takes `plane` as the screen's pixel plane, in place of the one it had:
  // for a writer that makes a whole plane itself. It holds the mode's width
  // x height pixels, row y at y x width, each a value the mode draws as
  // itself (DisplayMode::drawsUnchanged). Error 5 in text mode or for a
  // plane of another size.
  void replacePixels(ZeroPages plane);

  // Two swatches the user compares are on the screen (until the mode
  // changes).
  void showSwatches(const SwatchPair& swatches);
  // Whether the presenter shows a closing report (so that one is made only
  // then), and the report, once the closing text is printed.
  bool showsClosingReport() const;
  void showClosingReport(const ClosingReport& report);

 private:
  ScreenServices& screen_;
};

}  // namespace tesselor
