#include "converter/decoding_stage.h"

#include <algorithm>
#include <climits>

#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "screen/screen_services.h"

namespace tesselor {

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

std::string ScreenKeyPoller::pollKey() { return screen_.pollKey(); }
bool ScreenKeyPoller::keyCanCome() { return screen_.keyCanCome(); }
std::uint64_t ScreenKeyPoller::quietPolls() const { return screen_.quietPolls(); }
void ScreenKeyPoller::skipQuietPolls(std::uint64_t count) { screen_.skipQuietPolls(count); }

DecodeEnd decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info, const Options& options,
                           const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers,
                           std::int64_t rowsRead) {
  handlers.switchGraphicsMode(options.displayMode);
  // The same box in every mode: in the 640 x 480 modes it covers only the
  // top left corner.
  screen.fillBox(0, 0, 319, 199, info.backgroundIndex);
  screen.loadPalette(picturePalette);
  // Rows that nothing reads back and nobody sees need not be decoded.
  ScreenPixelTarget target(screen, screen.pixelsShown() ? INT64_MAX : rowsRead);
  ScreenKeyPoller keys(screen);
  const DecodeEnd end = decoder.decodeStream(source, info, target, keys);
  screen.beep();
  screen.flush();  // the whole picture shows before the stages after it
  return end;
}

}  // namespace tesselor
