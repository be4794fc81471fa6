#include "converter/decoding_stage.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// The background box's far corner: the same box in every mode, so that in
// the 640 x 480 modes it covers only the top left corner.
constexpr int kBoxRight = 319;
constexpr int kBoxBottom = 199;

}  // namespace

std::int64_t ScreenPixelTarget::bottom() const { return std::min<std::int64_t>(screen_.mode().height, rowsWanted_); }

void ScreenPixelTarget::plot(std::int64_t x, std::int64_t y, std::uint8_t value) {
  if (x < 0 || y < 0 || x > INT_MAX || y > INT_MAX) return;
  screen_.setPixel(static_cast<int>(x), static_cast<int>(y), value);
}

void ScreenPixelTarget::plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) {
  if (y < 0 || y > INT_MAX) return;
  const std::int64_t end = x + static_cast<std::int64_t>(values.size());
  const std::int64_t first = std::max<std::int64_t>(x, 0);
  if (first >= end || first > INT_MAX) return;
  screen_.setPixelRun(static_cast<int>(first), static_cast<int>(y),
                      values.subspan(static_cast<std::size_t>(first - x)));
}

void LentPlaneTarget::plot(std::int64_t x, std::int64_t y, std::uint8_t value) {
  if (!boxDrawn_) drawBox();
  ScreenPixelTarget::plot(x, y, value);
}

void LentPlaneTarget::plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) {
  if (!boxDrawn_) drawBox();
  ScreenPixelTarget::plotRun(x, y, values);
}

std::uint8_t* LentPlaneTarget::rowsInPlace(std::int64_t left, std::int64_t top, std::int64_t rowLength, int highest) {
  const DisplayMode& mode = screen_.mode();
  if (boxDrawn_ || left != 0 || top != 0 || rowLength != mode.width || !screen_.drawsUnchanged(highest)) {
    if (!boxDrawn_) drawBox();
    return nullptr;
  }
  plane_ = ZeroPages(static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height), kInPlaceRoomBefore,
                     kInPlaceRoomAfter);
  return plane_.data();
}

void LentPlaneTarget::inPlaceEnded(std::size_t drawn, std::size_t written) {
  // The bytes written past the picture's last pixel go back to 0, as on the
  // fresh screen; the plane then becomes the screen's, and the box goes where
  // the picture did not reach.
  const std::size_t end = std::min(written, plane_.size());
  if (drawn < end) std::memset(plane_.data() + drawn, 0, end - drawn);
  screen_.replacePixels(std::move(plane_));
  boxDrawn_ = true;
  const auto width = static_cast<std::size_t>(screen_.mode().width);
  std::size_t y = drawn / width;
  if (const std::size_t x = drawn % width; x != 0) {
    if (x <= kBoxRight && y <= kBoxBottom)
      screen_.fillBox(static_cast<int>(x), static_cast<int>(y), kBoxRight, static_cast<int>(y), boxColour_);
    ++y;
  }
  if (y <= kBoxBottom) screen_.fillBox(0, static_cast<int>(y), kBoxRight, kBoxBottom, boxColour_);
}

void LentPlaneTarget::finish() {
  if (!boxDrawn_) drawBox();
}

void LentPlaneTarget::drawBox() {
  screen_.fillBox(0, 0, kBoxRight, kBoxBottom, boxColour_);
  boxDrawn_ = true;
}

std::string ScreenKeyPoller::pollKey() { return screen_.pollKey(); }
bool ScreenKeyPoller::keyCanCome() { return screen_.keyCanCome(); }
std::uint64_t ScreenKeyPoller::quietPolls() const { return screen_.quietPolls(); }
void ScreenKeyPoller::skipQuietPolls(std::uint64_t count) { screen_.skipQuietPolls(count); }

DecodeOutcome decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                               const Options& options, const PicturePalette& picturePalette, ScreenServices& screen,
                               ErrorHandlers& handlers, RowsRead rowsRead) {
  const bool freshScreen = screen.mode().number != options.displayMode;
  handlers.switchGraphicsMode(options.displayMode);
  // Rows that nothing reads back and nobody sees need not be decoded, and
  // while nobody sees a fresh screen the decoder may write the rows straight
  // into a plane that then becomes the screen's.
  const bool shown = screen.pixelsShown();
  const std::int64_t rowsWanted = shown || rowsRead.screenshot ? INT64_MAX : rowsRead.scanEnd;
  ScreenKeyPoller keys(screen);
  DecodeResult result{};
  std::int64_t bottom = 0;
  if (!shown && freshScreen) {
    // The same box in every mode, drawn by the target.
    screen.loadPalette(picturePalette);
    LentPlaneTarget target(screen, rowsWanted, rowsRead.scanEnd, info.backgroundIndex);
    try {
      result = decoder.decodeStream(source, info, target, keys);
    } catch (...) {
      target.finish();
      throw;
    }
    target.finish();
    bottom = target.bottom();
  } else {
    screen.fillBox(0, 0, kBoxRight, kBoxBottom, info.backgroundIndex);
    screen.loadPalette(picturePalette);
    ScreenPixelTarget target(screen, rowsWanted, rowsRead.scanEnd);
    result = decoder.decodeStream(source, info, target, keys);
    bottom = target.bottom();
  }
  screen.beep();
  screen.flush();  // the whole picture shows before the stages after it
  const bool keyEndedEarly = result.end == DecodeEnd::KeyPressed && !result.dataEnded && result.plotRow < bottom;
  return {result.end, keyEndedEarly, result.plotRow - info.imageTop, info.imageHeight};
}

}  // namespace tesselor
