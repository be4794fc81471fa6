#pragma once
// The decoding stage: the screen set-up (display mode, background box,
// picture palette), the decode of the image data onto the screen, and the
// bell; with the adapters that make the screen the decoder's pixel target and
// key poller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "converter/lzw_decoder.h"
#include "converter/palette_converter.h"

namespace tesselor {

class ErrorHandlers;
class ScreenServices;
struct GifInfo;
struct Options;

// Whether the screen holds anything but zeros: right after a switch to a
// new mode it holds none, and a whole plane may take its pixels' place.
enum class ScreenBefore { Fresh, Drawn };

// The screen's pixel plane as the decoder's target: pixels through setPixel
// and setPixelRun (the mode's colour rule, clipping). With a background box
// to draw, (0, 0)-(319, 199) in `boxColour`, the box goes on the screen
// before the first pixel is plotted. A fresh screen whose mode draws the
// picture's values unchanged takes the picture as a whole plane instead
// (PixelTarget::takesPlane), and the box then goes where the picture did
// not reach.
class ScreenPixelTarget : public PixelTarget {
 public:
  explicit ScreenPixelTarget(ScreenServices& screen, ScreenBefore before = ScreenBefore::Drawn,
                             std::optional<int> boxColour = std::nullopt)
      : screen_(screen), before_(before), boxColour_(boxColour) {}
  std::int64_t width() const override;
  std::int64_t height() const override;
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override;
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override;
  bool takesPlane(int highest) override;
  void takePlane(ZeroPages plane, std::size_t drawn) override;
  // Draws the box where a decode has not (one that drew nothing, or ended by
  // an error before its first row); call it once the decode has ended.
  void finish();

 private:
  void drawBoxOnce();
  [[gnu::noinline]] void boxThenRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values);

  ScreenServices& screen_;
  ScreenBefore before_;
  std::optional<int> boxColour_;  // none once drawn
};

// The keyboard through the screen, whose polls also let the presenter show
// the picture as it grows.
class ScreenKeyPoller : public KeyPoller {
 public:
  explicit ScreenKeyPoller(ScreenServices& screen) : screen_(screen) {}
  std::string pollKey() override;
  bool keyCanCome() override;
  std::uint64_t quietPolls() const override;
  void skipQuietPolls(std::uint64_t count) override;

 private:
  ScreenServices& screen_;
};

// How the decode onto the screen ended.
struct DecodeOutcome {
  DecodeEnd end;
  // A key ended decoding before the image data ended (its end code, or the
  // last code past the end of the file) and before the rows wanted were all
  // decoded: the picture on the screen stops at image row `imageRow`.
  bool keyEndedEarly;
  // The image row (0 for the image's top row, imageTop) of the plot position
  // when decoding ended: the rows above it are complete, it may be in part.
  std::int64_t imageRow;
  // The image's height in rows (GifInfo::imageHeight).
  std::int64_t imageHeight;
};

// Switches to the options' display mode (the display-mode handler in force),
// draws the background box, loads the picture palette, decodes the image
// data from `source` onto the screen, beeps, and tells the screen the picture
// is complete. Which rows are decoded is the caller's: decoding ends once it
// reaches `rows.end`, as it ends at the screen's bottom, and a string walk
// longer than any string (error 9) met at or below `rows.firstUnread` ends
// decoding there as the end code would (DecodeEnd::TableFault); above it,
// the error is raised.
DecodeOutcome decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                               const Options& options, const PicturePalette& picturePalette, ScreenServices& screen,
                               ErrorHandlers& handlers, const DecodeRows& rows = {});

}  // namespace tesselor
