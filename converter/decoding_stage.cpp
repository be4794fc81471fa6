#include "converter/decoding_stage.h"

#include <algorithm>
#include <climits>
#include <cstring>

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

static_assert(ScreenServices::kScratchBefore >= kInPlaceRoomBefore &&
              ScreenServices::kScratchAfter >= kInPlaceRoomAfter);

std::uint8_t* ScreenPixelTarget::rowsInPlace(std::int64_t left, std::int64_t top, std::int64_t rowLength, int highest) {
  if (!inPlaceAllowed_ || left != 0 || top != 0 || rowLength != screen_.mode().width ||
      !screen_.drawsUnchanged(highest))
    return nullptr;
  return screen_.pixelsInPlace();
}

void ScreenPixelTarget::inPlaceEnded(std::size_t drawn, std::size_t written) {
  const auto width = static_cast<std::size_t>(screen_.mode().width);
  const std::size_t end = std::min(written, width * static_cast<std::size_t>(screen_.mode().height));
  std::uint8_t* const pixels = screen_.pixelsInPlace();
  // Row by row: the box's part of each row, then the rest.
  for (std::size_t from = drawn; from < end;) {
    const std::size_t y = from / width;
    const std::size_t rowEnd = std::min(end, (y + 1) * width);
    const std::size_t boxEnd = y <= static_cast<std::size_t>(backdrop_.boxBottom)
                                   ? std::min(rowEnd, y * width + static_cast<std::size_t>(backdrop_.boxRight) + 1)
                                   : from;
    if (from < boxEnd) std::memset(pixels + from, backdrop_.value, boxEnd - from);
    const std::size_t zerosFrom = std::max(from, boxEnd);
    if (zerosFrom < rowEnd) std::memset(pixels + zerosFrom, 0, rowEnd - zerosFrom);
    from = rowEnd;
  }
  screen_.pixelsWritten();
}

std::string ScreenKeyPoller::pollKey() { return screen_.pollKey(); }
bool ScreenKeyPoller::keyCanCome() { return screen_.keyCanCome(); }
std::uint64_t ScreenKeyPoller::quietPolls() const { return screen_.quietPolls(); }
void ScreenKeyPoller::skipQuietPolls(std::uint64_t count) { screen_.skipQuietPolls(count); }

DecodeEnd decodeOntoScreen(LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info, const Options& options,
                           const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers,
                           std::int64_t rowsRead) {
  const bool freshScreen = screen.mode().number != options.displayMode;
  handlers.switchGraphicsMode(options.displayMode);
  // The same box in every mode: in the 640 x 480 modes it covers only the
  // top left corner.
  constexpr int kBoxRight = 319, kBoxBottom = 199;
  screen.fillBox(0, 0, kBoxRight, kBoxBottom, info.backgroundIndex);
  screen.loadPalette(picturePalette);
  // Rows that nothing reads back and nobody sees need not be decoded, and
  // while nobody sees the screen the decoder may write rows straight into it
  // (the bytes past its last pixel are set back to what the fresh screen and
  // the box made them).
  const bool shown = screen.pixelsShown();
  const std::int64_t rowsWanted = shown ? INT64_MAX : rowsRead;
  ScreenPixelTarget target =
      !shown && freshScreen
          ? ScreenPixelTarget(screen, rowsWanted,
                              Backdrop{kBoxRight, kBoxBottom, static_cast<std::uint8_t>(screen.getPixel(0, 0))})
          : ScreenPixelTarget(screen, rowsWanted);
  ScreenKeyPoller keys(screen);
  const DecodeEnd end = decoder.decodeStream(source, info, target, keys);
  screen.beep();
  screen.flush();  // the whole picture shows before the stages after it
  return end;
}

}  // namespace tesselor
