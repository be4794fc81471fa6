#pragma once
// The decoding stage: the screen set-up (display mode, background box,
// picture palette), the decode of the image data onto the screen, and the
// bell; with the adapters that make the screen the decoder's pixel target and
// key poller.

#include <climits>
#include <cstdint>
#include <span>
#include <string>

#include "converter/lzw_decoder.h"
#include "converter/palette_converter.h"

namespace tesselor {

class ErrorHandlers;
class ScreenServices;
struct GifInfo;
struct Options;

// What the screen holds before a decode that starts on a fresh screen: `value`
// in the box from (0, 0) to (boxRight, boxBottom), 0 elsewhere.
struct Backdrop {
  int boxRight;
  int boxBottom;
  std::uint8_t value;
};

// The screen's pixel plane, through setPixel and setPixelRun (the mode's
// colour rule, clipping). Its bottom is the screen's last row, or
// `rowsWanted` when that comes first. Given the backdrop, it takes a
// picture's rows in place (PixelTarget::rowsInPlace) where they are the
// screen's rows (from the top left corner, as wide as the screen) and the
// mode draws the picture's values unchanged, and puts the backdrop back past
// the last pixel drawn; nothing may show the screen while it is decoded.
class ScreenPixelTarget : public PixelTarget {
 public:
  explicit ScreenPixelTarget(ScreenServices& screen, std::int64_t rowsWanted = INT64_MAX)
      : screen_(screen), rowsWanted_(rowsWanted) {}
  ScreenPixelTarget(ScreenServices& screen, std::int64_t rowsWanted, const Backdrop& backdrop)
      : screen_(screen), rowsWanted_(rowsWanted), backdrop_(backdrop), inPlaceAllowed_(true) {}
  std::int64_t bottom() const override;
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override;
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override;
  std::uint8_t* rowsInPlace(std::int64_t left, std::int64_t top, std::int64_t rowLength, int highest) override;
  void inPlaceEnded(std::size_t drawn, std::size_t written) override;

 private:
  ScreenServices& screen_;
  std::int64_t rowsWanted_;
  Backdrop backdrop_{};
  bool inPlaceAllowed_ = false;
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

// Switches to the options' display mode (the display-mode handler in force),
// draws the background box, loads the picture palette, decodes the image
// data from `source` onto the screen, beeps, and tells the screen the picture
// is complete. `rowsRead` is the first row below every row a later stage
// reads back: when nothing shows the screen's pixels (ScreenServices::
// pixelsShown), decoding ends once it reaches that row, as it ends at the
// screen's bottom.
DecodeEnd decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info, const Options& options,
                           const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers,
                           std::int64_t rowsRead = INT64_MAX);

}  // namespace tesselor
