/*
 * Sets up the memory decoded pixels are written to, the target's own rows or a buffer reused
 * between decodes, and puts out what remains at the end.
 */
#include "converter/lzw_history.h"

namespace tesselor {

History::History(PixelTarget& target, const Parameters& params, std::unique_ptr<std::uint8_t[]>& storage,
                 std::size_t& storageSize)
    : target_(target),
      left_(params.imageLeft),
      rowLength_(static_cast<std::size_t>(params.rowLength)),
      plotY_(params.imageTop),
      bottom_(target.bottom()),
      drawnBelow_(bottom_) {
  if (std::uint8_t* const rows =
          bottom_ > 0 ? target.rowsInPlace(left_, plotY_, params.rowLength, params.pixelMask) : nullptr) {
    inPlace_ = true;
    drawnBelow_ = 0;
    pixels_ = rows - kHistoryStart;
    keep_ = 0;
    compactAt_ = kHistoryStart + static_cast<std::size_t>(bottom_) * rowLength_;
  } else {
    // At least four rows, so the quarter kept when compacting holds a whole row: 400000-pixel rows
    // give 1600000 and keep 400000.
    const std::size_t capacity = std::max<std::size_t>(std::size_t{1} << 20, 4 * rowLength_);
    keep_ = capacity / 4;
    if (storageSize < kHistoryStart + capacity + kStringRoom) {
      storageSize = kHistoryStart + capacity + kStringRoom;
      storage.reset(new std::uint8_t[storageSize]);
    }
    pixels_ = storage.get();
    compactAt_ = kHistoryStart + capacity;
  }
  // Index i holds pixel value i, so a one-pixel string can be copied from its own value as
  // position.
  for (std::size_t i = 0; i < 256; ++i) pixels_[i] = static_cast<std::uint8_t>(i);
  std::memset(pixels_ + kZeroZero, 0, kHistoryStart - kZeroZero);
  drawn_ = kHistoryStart;
}

void History::drawAll(std::size_t fill) {
  drawRows(fill);
  if (fill != drawn_) drawRow(fill - drawn_);
  // The last string may run past the bottom row, so the first offset is capped there.
  if (inPlace_) target_.inPlaceEnded(std::min(fill, compactAt_) - kHistoryStart, fill + 16 - kHistoryStart);
}

}  // namespace tesselor
