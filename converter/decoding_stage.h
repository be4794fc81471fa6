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
#include "screen/zero_pages.h"

namespace tesselor {

class ErrorHandlers;
class ScreenServices;
struct GifInfo;
struct Options;

// The screen's pixel plane, through setPixel and setPixelRun (the mode's
// colour rule, clipping). Its bottom is the screen's last row, or
// `rowsWanted` when that comes first; from `firstRowUnread` on, no later
// stage reads the rows back (PixelTarget::firstRowUnread).
class ScreenPixelTarget : public PixelTarget {
 public:
  explicit ScreenPixelTarget(ScreenServices& screen, std::int64_t rowsWanted = INT64_MAX,
                             std::int64_t firstRowUnread = INT64_MAX)
      : screen_(screen), rowsWanted_(rowsWanted), firstRowUnread_(firstRowUnread) {}
  std::int64_t bottom() const override;
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override;
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override;
  std::int64_t firstRowUnread() const override { return firstRowUnread_; }

 protected:
  ScreenServices& screen_;

 private:
  std::int64_t rowsWanted_;
  std::int64_t firstRowUnread_;
};

// A screen freshly switched to its mode, that nothing shows while it is
// decoded, with the background box (0, 0)-(319, 199) in `boxColour` still to
// be drawn. Where the picture's rows are the screen's rows (from its top left
// corner, as wide as the screen) and the mode draws its values unchanged, the
// decoder writes them in place (PixelTarget::rowsInPlace) into a plane of
// this target's own, with the room before and after it that the decoder
// uses; at the end that plane becomes the screen's, with the box drawn where
// the picture did not reach. Otherwise the box is drawn on the screen first
// and the rows go onto it as with ScreenPixelTarget.
class LentPlaneTarget : public ScreenPixelTarget {
 public:
  LentPlaneTarget(ScreenServices& screen, std::int64_t rowsWanted, std::int64_t firstRowUnread, int boxColour)
      : ScreenPixelTarget(screen, rowsWanted, firstRowUnread), boxColour_(boxColour) {}
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override;
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override;
  std::uint8_t* rowsInPlace(std::int64_t left, std::int64_t top, std::int64_t rowLength, int highest) override;
  void inPlaceEnded(std::size_t drawn, std::size_t written) override;
  // Draws the box where a decode has not (one that drew nothing, or ended by
  // an error before its first row); call it once the decode has ended.
  void finish();

 private:
  void drawBox();

  int boxColour_;
  bool boxDrawn_ = false;
  ZeroPages plane_;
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

// What the stages after the decode read back of the screen.
struct RowsRead {
  // The first row below every row the icon scan reads (scanRowsEnd).
  std::int64_t scanEnd = INT64_MAX;
  // A screenshot is taken: every row is read.
  bool screenshot = false;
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
// is complete. When nothing shows the screen's pixels (ScreenServices::
// pixelsShown) and no screenshot is taken, decoding ends once it reaches
// `rowsRead.scanEnd`, as it ends at the screen's bottom. A string walk longer
// than any string (error 9) met at or below that row, whatever shows the
// screen, ends decoding there as the end code would (DecodeEnd::TableFault);
// above it, the error is raised.
DecodeOutcome decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                               const Options& options, const PicturePalette& picturePalette, ScreenServices& screen,
                               ErrorHandlers& handlers, RowsRead rowsRead = {});

}  // namespace tesselor
