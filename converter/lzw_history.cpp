#include "converter/lzw_history.h"

#include <utility>

namespace tesselor {

History::History(PixelTarget& target, const Parameters& params, std::int64_t bottom,
                 std::unique_ptr<std::uint8_t[]>& storage, std::size_t& storageSize)
    : target_(target),
      left_(params.imageLeft),
      rowLength_(static_cast<std::size_t>(params.rowLength)),
      plotY_(params.imageTop),
      bottom_(bottom),
      drawnBelow_(bottom_) {
  if (bottom_ > 0 && left_ == 0 && plotY_ == 0 && params.rowLength == target.width() &&
      target.takesPlane(params.pixelMask)) {
    plane_ = ZeroPages(rowLength_ * static_cast<std::size_t>(target.height()), kHistoryStart, kStringRoom);
    inPlace_ = true;
    drawnBelow_ = 0;
    pixels_ = plane_.data() - kHistoryStart;
    keep_ = 0;
    compactAt_ = kHistoryStart + static_cast<std::size_t>(bottom_) * rowLength_;
  } else {
    const std::size_t capacity = std::max<std::size_t>(std::size_t{1} << 20, 4 * rowLength_);
    keep_ = capacity / 4;
    if (storageSize < kHistoryStart + capacity + kStringRoom) {
      storageSize = kHistoryStart + capacity + kStringRoom;
      storage.reset(new std::uint8_t[storageSize]);
    }
    pixels_ = storage.get();
    compactAt_ = kHistoryStart + capacity;
  }
  // The constant strings, through a local: a store of a byte could change
  // the member, for all the compiler knows, and the loop would not be made
  // sixteen bytes at a time.
  std::uint8_t* const constants = pixels_;
  for (std::size_t i = 0; i < 256; ++i) constants[i] = static_cast<std::uint8_t>(i);
  std::memset(constants + kZeroZero, 0, kHistoryStart - kZeroZero);
  drawn_ = kHistoryStart;
}

void History::drawAll(std::size_t fill) {
  drawRows(fill);
  if (fill != drawn_) drawRow(fill - drawn_);
  if (!inPlace_) return;
  // The pixels past the last one drawn, up to where the last 16-pixel copy
  // reached, were written over without being the picture's: back to 0, as
  // the plane came.
  inPlace_ = false;
  const std::size_t drawn = std::min(fill, compactAt_) - kHistoryStart;
  const std::size_t written = std::min(fill + 16 - kHistoryStart, plane_.size());
  if (drawn < written) std::memset(plane_.data() + drawn, 0, written - drawn);
  target_.takePlane(std::move(plane_), drawn);
}

}  // namespace tesselor
