#include "converter/decoding_stage.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "screen/display_extras.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// The background box's far corner: the same box in every mode, so that in
// the 640 x 480 modes it covers only the top left corner.
constexpr int kBoxRight = 319;
constexpr int kBoxBottom = 199;

}  // namespace

std::int64_t ScreenPixelTarget::width() const { return screen_.mode().width; }
std::int64_t ScreenPixelTarget::height() const { return screen_.mode().height; }

void ScreenPixelTarget::plot(std::int64_t x, std::int64_t y, std::uint8_t value) {
  if (boxColour_) [[unlikely]]
    drawBoxOnce();
  if (x < 0 || y < 0 || x > INT_MAX || y > INT_MAX) return;
  screen_.setPixel(static_cast<int>(x), static_cast<int>(y), value);
}

void ScreenPixelTarget::plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) {
  // The box first, once; out of line, so that the rows after it pay only
  // for the test.
  if (boxColour_) [[unlikely]]
    return boxThenRun(x, y, values);
  if (y < 0 || y > INT_MAX) return;
  const std::int64_t end = x + static_cast<std::int64_t>(values.size());
  const std::int64_t first = std::max<std::int64_t>(x, 0);
  if (first >= end || first > INT_MAX) return;
  screen_.setPixelRun(static_cast<int>(first), static_cast<int>(y),
                      values.subspan(static_cast<std::size_t>(first - x)));
}

bool ScreenPixelTarget::takesPlane(int highest) {
  // Asked before the first pixel: a refusal leaves the box to be drawn
  // first, as for any picture.
  return before_ == ScreenBefore::Fresh && screen_.mode().drawsUnchanged(highest);
}

void ScreenPixelTarget::takePlane(ZeroPages plane, std::size_t drawn) {
  DisplayExtras(screen_).replacePixels(std::move(plane));
  before_ = ScreenBefore::Drawn;
  if (!boxColour_) return;
  // The box goes where the picture did not reach.
  const int colour = *std::exchange(boxColour_, std::nullopt);
  const auto rowLength = static_cast<std::size_t>(screen_.mode().width);
  std::size_t y = drawn / rowLength;
  if (const std::size_t x = drawn % rowLength; x != 0) {
    if (x <= kBoxRight && y <= kBoxBottom)
      screen_.fillBox(static_cast<int>(x), static_cast<int>(y), kBoxRight, static_cast<int>(y), colour);
    ++y;
  }
  if (y <= kBoxBottom) screen_.fillBox(0, static_cast<int>(y), kBoxRight, kBoxBottom, colour);
}

void ScreenPixelTarget::boxThenRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) {
  drawBoxOnce();
  plotRun(x, y, values);
}

void ScreenPixelTarget::finish() { drawBoxOnce(); }

void ScreenPixelTarget::drawBoxOnce() {
  if (!boxColour_) return;
  screen_.fillBox(0, 0, kBoxRight, kBoxBottom, *std::exchange(boxColour_, std::nullopt));
}

std::string ScreenKeyPoller::pollKey() { return screen_.pollKey(); }
bool ScreenKeyPoller::keyCanCome() { return DisplayExtras(screen_).keyCanCome(); }
std::uint64_t ScreenKeyPoller::quietPolls() const { return DisplayExtras(screen_).quietPolls(); }
void ScreenKeyPoller::skipQuietPolls(std::uint64_t count) { DisplayExtras(screen_).skipQuietPolls(count); }

DecodeOutcome decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                               const Options& options, const PicturePalette& picturePalette, ScreenServices& screen,
                               ErrorHandlers& handlers, const DecodeRows& rows) {
  const ScreenBefore before = screen.mode().number != options.displayMode ? ScreenBefore::Fresh : ScreenBefore::Drawn;
  handlers.switchGraphicsMode(options.displayMode);
  screen.loadPalette(picturePalette);
  // The same box in every mode, drawn by the target.
  ScreenPixelTarget target(screen, before, info.backgroundIndex);
  ScreenKeyPoller keys(screen);
  DecodeResult result{};
  try {
    result = decoder.decodeStream(source, info, target, keys, rows);
  } catch (...) {
    target.finish();
    throw;
  }
  target.finish();
  screen.beep();
  screen.flush();  // the whole picture shows before the stages after it
  const std::int64_t bottom = std::min<std::int64_t>(screen.mode().height, rows.end);
  const bool keyEndedEarly = result.end == DecodeEnd::KeyPressed && !result.dataEnded && result.plotRow < bottom;
  return {result.end, keyEndedEarly, result.plotRow - info.imageTop, info.imageHeight};
}

}  // namespace tesselor
