#pragma once
// The fast decode loop's history of decoded pixels, from which whole rows go
// to the pixel target, and from which strings are copied (lzw_fast_loop.cpp).
// Internal to the decoder.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "converter/lzw_tables.h"

namespace tesselor {

// A string written into the history takes at most this much room: its
// pixels, the pixel after them, and up to 15 bytes of the last 16-pixel copy
// beyond them.
inline constexpr std::size_t kStringRoom = kStackCapacity + 32;

// While keys can come, rows go to the target in batches of about this many
// pixels.
inline constexpr std::size_t kDrawSoonPixels = 8192;

// When decoded rows go to the target: soon after they are complete (while
// keys can come, for a picture shown as it grows), or when the history is
// full.
enum class DrawPace { Soon, WhenFull };

// The history of decoded pixels and the rows not yet drawn.
//
// Where the target takes a whole plane (PixelTarget::takesPlane: the
// picture starts at its row 0 column 0 and every row of it is a row of the
// target), the history is that plane, with room before its row 0 for the
// constant strings and past its end for the last string's copy: the pixels
// decoded land where they are shown, and drawing a row costs nothing. The
// history then ends with the bottom row, where decoding ends too, so it
// never needs compacting; at the end the bytes written past the last pixel
// drawn go back to 0 and the plane goes to the target.
class History {
 public:
  // The history for a decode with `params` onto `target`, down to row
  // `bottom`: a plane for the target where it takes one, else `storage` (of
  // `storageSize` bytes, made larger where it is too small), kept from
  // decode to decode.
  History(PixelTarget& target, const Parameters& params, std::int64_t bottom, std::unique_ptr<std::uint8_t[]>& storage,
          std::size_t& storageSize);

  std::uint8_t* pixels() const { return pixels_; }
  // Decoding can go on until the history reaches this, then rows must be
  // drawn or the history compacted. DrawPace::Soon: rows are drawn a few
  // thousand pixels at a time, as they are completed (a picture shown as it
  // grows keeps up with the decoding); WhenFull: once the history is full or
  // the next row would start below the target's last one. Either way the
  // limit never lies past that row, so decoding stops at the code that
  // reaches it.
  std::size_t limit(DrawPace pace) const {
    const std::size_t room = compactAt_ - drawn_;
    const auto rowsLeft = static_cast<std::uint64_t>(bottom_ - plotY_);  // at least 1
    if (pace == DrawPace::Soon) {
      const std::uint64_t rows =
          std::min<std::uint64_t>(rowsLeft, std::max<std::size_t>(1, kDrawSoonPixels / rowLength_));
      return drawn_ + static_cast<std::size_t>(std::min<std::uint64_t>(rows * rowLength_, room));
    }
    if (rowsLeft > room / rowLength_) return compactAt_;
    return drawn_ + static_cast<std::size_t>(rowsLeft) * rowLength_;
  }
  bool belowBottom() const { return plotY_ >= bottom_; }
  // The row of the pixel at `fill` (at or past the rows drawn).
  std::int64_t rowAt(std::size_t fill) const {
    return plotY_ + static_cast<std::int64_t>((fill - drawn_) / rowLength_);
  }

  // The pixels before the first row that can show anything (row 0, or the
  // target's bottom row when that lies above it).
  std::uint64_t pixelsAbove() const {
    const std::int64_t firstShown = std::min<std::int64_t>(0, bottom_);
    if (plotY_ >= firstShown) return 0;
    return static_cast<std::uint64_t>(firstShown - plotY_) * rowLength_;
  }
  // Counts `count` pixels (fewer than pixelsAbove()) as decoded without
  // putting them out; returns the end of the history after them. The part of
  // a row they leave is filled with 0: it is never drawn, and no entry
  // copies from it.
  std::size_t skipped(std::uint64_t count) {
    plotY_ += static_cast<std::int64_t>(count / rowLength_);
    const auto inRow = static_cast<std::size_t>(count % rowLength_);
    std::memset(pixels_ + drawn_, 0, inRow);
    return drawn_ + inRow;
  }

  // Draws every whole row up to `fill`.
  void drawRows(std::size_t fill) {
    while (fill - drawn_ >= rowLength_) {
      drawRow(rowLength_);
    }
  }
  // Draws everything up to `fill`, the last row as far as it goes: the end
  // of the decode. In place, the plane then goes to the target.
  void drawAll(std::size_t fill);

  // Moves the last pixels to the front when the history is full; returns
  // how far everything moved (0 when it did not).
  std::size_t compactIfFull(std::size_t fill) {
    if (fill < compactAt_) return 0;
    assert(!inPlace_);  // decoding in place ends at the bottom row, where the history ends
    const std::size_t from = std::min(fill - keep_, drawn_);
    std::memmove(pixels_ + kHistoryStart, pixels_ + from, fill - from);
    const std::size_t moved = from - kHistoryStart;
    drawn_ -= moved;
    return moved;
  }

 private:
  void drawRow(std::size_t length) {
    if (plotY_ >= 0 && plotY_ < drawnBelow_) target_.plotRun(left_, plotY_, {pixels_ + drawn_, length});
    ++plotY_;
    drawn_ += length;
  }

  PixelTarget& target_;
  std::int64_t left_;
  std::size_t rowLength_;
  std::int64_t plotY_;
  std::int64_t bottom_;
  // Rows above this one are drawn on the target: none in place, where they
  // are in the plane already.
  std::int64_t drawnBelow_;
  std::uint8_t* pixels_;
  std::size_t keep_;
  std::size_t compactAt_;
  std::size_t drawn_;
  bool inPlace_ = false;
  ZeroPages plane_;  // in place: the target's plane
};

}  // namespace tesselor
