// The fast decode loop: the same pixels as the step-by-step loop, several
// times faster (docs/decoder.md says why it keeps a history of pixels).
//
// Every decoded pixel goes into a history of the stream, from which whole
// rows go to the target. A string is copied whole, 16 pixels at a time, from
// a place in the history where it came out before: slot n was filled from
// the code before it (oldCode) and the first pixel of the string after it,
// so its string is the output of that code plus one pixel, and lies where
// that output began. Slots whose walk can still change, or whose string has
// no copy in the history (the first code of a stream without a leading
// clear code, slots filled after a string that was not its code's walk, and
// strings that fell out of a compacted history) are walked step by step.
//
// Invariants (checked by assert in debug builds):
//
// 1. History entry. An entry without kNoCopy in its length field names a
//    copy of its slot's string: the history holds the string's pixels from
//    `position` on, length field + 1 of them, and `first` is its first pixel.
//    The history itself holds the 256 root pixels, then 0, 0, then from
//    kHistoryStart every pixel decoded, in order.
// 2. Unstable slot. A slot's walk can change before the next clear code, and
//    its entry says nothing, when the slot is at or past nextFree (left over
//    from before a clear code, or never filled: whatever its marks say), or
//    when it carries kUnstable (it was filled from such a slot, or from a slot
//    marked so). Root pixels, and slots below firstFree that are never filled
//    (always 0, 0), are stable. Only stable slots with a copy are copied.
// 3. Compaction. When the history is full, the rows not yet drawn and at
//    least the last quarter of it move to its front; entries whose copy lay
//    in what was dropped get kNoCopy (their length stays), all others move
//    with their pixels. The previous output likewise keeps its place or
//    loses its copy.
// 4. Length. An entry without kNoLength knows its string's length (length
//    field + 1) even when it has no copy. Rows that can never reach the
//    target (above its row 0) are decoded from lengths alone: their pixels
//    are never made, and the slots they fill get kNoCopy.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "converter/lzw_tables.h"

namespace tesselor {
namespace {

// The image data bytes, unframed from the sub-blocks by the length-byte
// rule of BitReader: firstBlockLength data bytes, then a length byte L; a
// length byte of 0 makes every later byte data; any other is followed by L
// data bytes and the next length byte.
class Unframer {
 public:
  Unframer(ImageDataSource& source, int firstBlockLength)
      : source_(source), remaining_(static_cast<std::size_t>(firstBlockLength)) {}

  // Puts up to `space` data bytes at `to`; returns how many, fewer than
  // `space` only once the file has ended.
  std::size_t fill(std::uint8_t* to, std::size_t space) {
    std::size_t got = 0;
    while (got < space) {
      std::span<const std::uint8_t> available = source_.peek();
      if (available.empty()) break;
      if (!allData_ && remaining_ == 0) {
        const std::uint8_t length = available[0];
        source_.take(1);
        if (length == 0) {
          allData_ = true;
        } else {
          remaining_ = length;
        }
        continue;
      }
      std::size_t count = std::min(space - got, available.size());
      if (!allData_) count = std::min(count, remaining_);
      std::memcpy(to + got, available.data(), count);
      source_.take(count);
      got += count;
      if (!allData_) remaining_ -= count;
    }
    return got;
  }

 private:
  ImageDataSource& source_;
  std::size_t remaining_;  // data bytes before the next length byte
  bool allData_ = false;
};

// Small: every page of it is written, and a run pays for each page it
// touches; a refill costs little next to that.
constexpr std::size_t kUnframedSize = 16 * 1024;
// The unframed bytes are topped up once fewer than this are left.
constexpr std::ptrdiff_t kRefillBelow = 64;
// A string written into the history takes at most this much room: its
// pixels, the pixel after them, and up to 15 bytes of the last 16-pixel copy
// beyond them.
constexpr std::size_t kStringRoom = kStackCapacity + 32;

inline std::uint64_t load64(const std::uint8_t* from) {
  std::uint64_t value;
  std::memcpy(&value, from, 8);
  return value;  // little-endian host
}

// The bit buffer: bits taken in and not yet used, least significant first,
// and the unframed bytes not yet taken in. Bits above `count` may hold the
// bits of the bytes that follow (they are the same when those are taken in).
// Once the file has ended, zero bytes follow its last data byte (what a read
// past the end yields), as many as the buffer holds.
struct BitBuffer {
  std::uint64_t word;
  unsigned count;
  const std::uint8_t* next;
  const std::uint8_t* end;
  // How many data bytes came before the buffer's first one.
  std::uint64_t bufferOffset;
  // How many data bytes the file has; UINT64_MAX until its end is met.
  std::uint64_t dataBytes;
};

inline void takeEightBytes(BitBuffer& bits) {
  bits.word |= load64(bits.next) << bits.count;
  bits.next += (63 - bits.count) >> 3;
  bits.count |= 56;
}

// The file's data bytes not yet taken in (a fast stretch takes no zero byte
// past the end of the file).
inline std::int64_t dataBytesLeft(const BitBuffer& bits, const std::uint8_t* buffer) {
  const auto taken = bits.bufferOffset + static_cast<std::uint64_t>(bits.next - buffer);
  if (bits.dataBytes == UINT64_MAX) return bits.end - bits.next;
  return bits.dataBytes > taken ? static_cast<std::int64_t>(bits.dataBytes - taken) : 0;
}

// True once a bit past the file's last data byte has been used.
inline bool pastEnd(const BitBuffer& bits, const std::uint8_t* buffer) {
  if (bits.dataBytes == UINT64_MAX) return false;
  const auto bitsUsed = 8 * (bits.bufferOffset + static_cast<std::uint64_t>(bits.next - buffer)) - bits.count;
  return bitsUsed > 8 * bits.dataBytes;
}

// Moves the unframed bytes not yet taken in to the front of `buffer` and
// unframes more behind them; once the file has ended, fills the rest with
// zero bytes.
[[gnu::noinline]] void refill(BitBuffer& bits, Unframer& unframer, std::uint8_t* buffer) {
  const std::size_t left = static_cast<std::size_t>(bits.end - bits.next);
  bits.bufferOffset += static_cast<std::uint64_t>(bits.next - buffer);
  std::memmove(buffer, bits.next, left);
  bits.next = buffer;
  std::uint8_t* end = buffer + left;
  if (bits.dataBytes == UINT64_MAX) {
    const std::size_t got = unframer.fill(end, kUnframedSize - left);
    end += got;
    if (left + got < kUnframedSize) bits.dataBytes = bits.bufferOffset + left + got;
  }
  if (bits.dataBytes != UINT64_MAX) {
    std::memset(end, 0, static_cast<std::size_t>(buffer + kUnframedSize - end));
    end = buffer + kUnframedSize;
  }
  bits.end = end;
}

// Tops the bit buffer up to at least `width` bits from the unframed bytes
// left (a refill leaves at least 8 of them).
[[gnu::noinline]] void topUp(BitBuffer& bits, unsigned width) {
  if (bits.end - bits.next >= 8) {
    takeEightBytes(bits);
    return;
  }
  while (bits.count < width && bits.next < bits.end) {
    bits.word |= static_cast<std::uint64_t>(*bits.next++) << bits.count;
    bits.count += 8;
  }
  assert(bits.count >= width);
}

// Copies `length` pixels from an earlier place of the history, 16 at a time
// (up to 15 more beyond them). The source ends at or before `to`; what the
// copy reads past its end is only ever written past the copy's end.
// (Most strings fit in the first 16: the loop after it is rarely entered.)
inline void copyPixels(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::uint64_t words[2];
  std::memcpy(words, from, 16);
  std::memcpy(to, words, 16);
  if (length > 16) [[unlikely]] {
    // Two at a time while both lie within the length rounded up to 16, so
    // that the copy still ends less than 16 past it.
    std::size_t done = 16;
    for (; done + 16 < length; done += 32) {
      std::memcpy(words, from + done, 16);
      std::memcpy(to + done, words, 16);
      std::memcpy(words, from + done + 16, 16);
      std::memcpy(to + done + 16, words, 16);
    }
    if (done < length) {
      std::memcpy(words, from + done, 16);
      std::memcpy(to + done, words, 16);
    }
  }
}

#ifndef NDEBUG
// Invariant 1 for the `length` pixels put out at `to` for `code`: they are
// the code's walk through the string tables (debug builds only).
bool isWalkOf(LzwTables& tables, const std::uint8_t* to, std::size_t length, std::size_t code, std::size_t nextFree,
              std::size_t oldCode, unsigned firstPixel, int pixelMask) {
  int first = static_cast<int>(firstPixel);
  const int depth = tables.walk(static_cast<int>(code), static_cast<std::int64_t>(nextFree), static_cast<int>(oldCode),
                                first, pixelMask);
  if (static_cast<std::size_t>(depth) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (to[i] != tables.pixelStack[length - 1 - i]) return false;
  }
  return true;
}
#endif

// While keys can come, rows go to the target in batches of about this many
// pixels.
constexpr std::size_t kDrawSoonPixels = 8192;

static_assert(kHistoryStart == kInPlaceRoomBefore && kStringRoom <= kInPlaceRoomAfter);

// The history of decoded pixels and the rows not yet drawn.
//
// Where the target takes the rows in place (PixelTarget::rowsInPlace: the
// picture starts at its row 0 column 0 and every row of it is a row of the
// target), the target's own memory is the history: the constant strings go
// before its row 0, the pixels decoded land where they are shown, and
// drawing a row costs nothing. The history then ends with the bottom row,
// where decoding ends too, so it never needs compacting; at the end, the
// target puts back what the bytes past the last pixel drawn held.
class History {
 public:
  History(PixelTarget& target, const Parameters& params, std::unique_ptr<std::uint8_t[]>& storage,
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
      const std::size_t capacity = std::max<std::size_t>(std::size_t{1} << 20, 4 * rowLength_);
      keep_ = capacity / 4;
      if (storageSize < kHistoryStart + capacity + kStringRoom) {
        storageSize = kHistoryStart + capacity + kStringRoom;
        storage.reset(new std::uint8_t[storageSize]);
      }
      pixels_ = storage.get();
      compactAt_ = kHistoryStart + capacity;
    }
    for (std::size_t i = 0; i < 256; ++i) pixels_[i] = static_cast<std::uint8_t>(i);
    std::memset(pixels_ + kZeroZero, 0, kHistoryStart - kZeroZero);
    drawn_ = kHistoryStart;
  }

  std::uint8_t* pixels() const { return pixels_; }
  // Decoding can go on until the history reaches this, then rows must be
  // drawn or the history compacted. `soon`: rows are drawn a few thousand
  // pixels at a time, as they are completed (a picture shown as it grows
  // keeps up with the decoding); otherwise once the history is full or the
  // next row would start below the target's last one. Either way the limit
  // never lies past that row, so decoding stops at the code that reaches it.
  std::size_t limit(bool soon) const {
    const std::size_t room = compactAt_ - drawn_;
    const auto rowsLeft = static_cast<std::uint64_t>(bottom_ - plotY_);  // at least 1
    if (soon) {
      const std::uint64_t rows =
          std::min<std::uint64_t>(rowsLeft, std::max<std::size_t>(1, kDrawSoonPixels / rowLength_));
      return drawn_ + static_cast<std::size_t>(std::min<std::uint64_t>(rows * rowLength_, room));
    }
    if (rowsLeft > room / rowLength_) return compactAt_;
    return drawn_ + static_cast<std::size_t>(rowsLeft) * rowLength_;
  }
  bool belowBottom() const { return plotY_ >= bottom_; }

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
  // of the decode. In place, the bytes past the last pixel drawn, up to the
  // end of the last 16-pixel copy, are the target's to put back.
  void drawAll(std::size_t fill) {
    drawRows(fill);
    if (fill != drawn_) drawRow(fill - drawn_);
    if (inPlace_) target_.inPlaceEnded(std::min(fill, compactAt_) - kHistoryStart, fill + 16 - kHistoryStart);
  }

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
  // are there already.
  std::int64_t drawnBelow_;
  std::uint8_t* pixels_;
  std::size_t keep_;
  std::size_t compactAt_;
  std::size_t drawn_;
  bool inPlace_ = false;
};

// What the loop carries from code to code.
struct LoopState {
  BitBuffer bits;
  std::size_t fill;  // end of the history
  int nextFree;
  unsigned codeWidth;
  int widthLimit;
  int oldCode;
  int firstPixel;
  // The output of the previous code: where it began, and what a slot filled
  // from it gets as its length field: its length (= the slot's length - 1)
  // when it is the walk of oldCode, else kNoCopy | kNoLength.
  std::size_t previousStart;
  unsigned previousField;
  int pixelMask;  // constant: for the debug checks of the stretches
};

// An entry as one word: position in bits 0-31, first in 32-39, lengthField and its
// marks in 48-63.
constexpr unsigned kFirstShift = 32;
constexpr unsigned kLengthShift = 48;
constexpr std::uint64_t kStepByStepBits = std::uint64_t{kWalkStepByStep} << kLengthShift;

inline std::uint64_t wordOf(const Entry& entry) {
  std::uint64_t word;
  std::memcpy(&word, &entry, 8);
  return word;
}
inline std::uint64_t makeWord(std::size_t position, unsigned lengthField, unsigned first) {
  return static_cast<std::uint32_t>(position) | std::uint64_t{lengthField} << kLengthShift |
         std::uint64_t{first} << kFirstShift;
}
inline void storeWord(Entry& entry, std::uint64_t word) { std::memcpy(&entry, &word, 8); }
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Entry, position) == 0 && offsetof(Entry, first) == 4 && offsetof(Entry, lengthField) == 6);

// The end of a pass for a pixel or table code whose string is out at
// state.fill with `length` pixels and first pixel `first`: slot nextFree filled
// (prefix oldCode, suffix `first`), the width grown.
inline void endPass(LoopState& state, LzwTables& tables, int pixelMask, int code, std::size_t length, int first) {
  // The output is the walk of `code` for a code below nextFree; for the
  // slot being filled now when it adds to the previous output the same
  // pixel this string ends with (a root pixel's walk is itself alone).
  const bool known = code < state.nextFree;
  const bool isWalk = known || (code == state.nextFree && code > pixelMask && first == state.firstPixel);
  if (state.nextFree <= kLastSlot) [[likely]] {
    const auto slot = static_cast<std::size_t>(state.nextFree);
    tables.prefixTable[slot] = static_cast<std::uint16_t>(state.oldCode);
    tables.suffixTable[slot] = static_cast<std::uint8_t>(first);
    if (state.nextFree > pixelMask) [[likely]] {
      // Roots stay single pixels whatever their slot holds. The new slot's
      // string is the previous output and this string's first pixel.
      const unsigned unstable = leftOver(state.oldCode, state.nextFree, pixelMask)
                                    ? kUnstable
                                    : tables.entries[static_cast<std::size_t>(state.oldCode)].lengthField & kUnstable;
      storeWord(tables.entries[slot],
                makeWord(state.previousStart, state.previousField | unstable, static_cast<unsigned>(state.firstPixel)));
    }
    ++state.nextFree;
    if (state.nextFree >= state.widthLimit && state.codeWidth < kMaxCodeWidth) {
      ++state.codeWidth;
      state.widthLimit *= 2;
    }
  } else if (state.nextFree < kNextFreeCap) {
    // Nothing is stored past slot 4095, but nextFree counts on to 4097.
    ++state.nextFree;
  }
  state.previousStart = state.fill;
  state.previousField = isWalk ? static_cast<unsigned>(length) : unsigned{kNoCopy | kNoLength};
  state.fill += length;
  state.firstPixel = first;
  state.oldCode = code;
}

// A stretch of codes `width` bits wide, each filling slot nextFree, from a
// nextFree above pixelMask up to `stretchEnd` (at most 4096): returns there,
// at a clear or end code, at a slot that must be walked step by step, or
// once the history reaches `limit`. The unframed bytes must hold all the
// stretch's bits and 8 bytes more. No key is polled here: it runs only when
// no key can come, or for codes whose polls are certain to find none.
template <unsigned width>
[[gnu::noinline]] void fillingStretch(LoopState& state, LzwTables& tables, std::uint8_t* const pixels,
                                      const std::size_t limit, const int stretchEnd) {
  constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << width) - 1;
  constexpr std::uint64_t kFirstBits = std::uint64_t{0xFF} << kFirstShift;
  // Everything in locals, so that it can stay in registers.
  std::uint64_t bits = state.bits.word;
  unsigned count = state.bits.count;
  const std::uint8_t* next = state.bits.next;
  std::size_t fill = state.fill;
  auto nextFree = static_cast<std::size_t>(state.nextFree);
  auto oldCode = static_cast<std::size_t>(state.oldCode);
  // What slot nextFree gets: the previous output's place and length field,
  // oldCode's unstable mark, firstPixel (the previous output's first pixel).
  const unsigned unstable = oldCode >= nextFree ? kUnstable : tables.entries[oldCode].lengthField & kUnstable;
  std::uint64_t filledWord =
      makeWord(state.previousStart, state.previousField | unstable, static_cast<unsigned>(state.firstPixel));
  const auto end = static_cast<std::size_t>(stretchEnd);

  while (nextFree < end && fill < limit) {
    if (count < width) {
      bits |= load64(next) << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    const auto code = static_cast<std::size_t>(bits & kCodeMask);
    std::uint8_t* const to = pixels + fill;
    if (code < nextFree) [[likely]] {
      const std::uint64_t walked = wordOf(tables.entries[code]);
      if (walked & kStepByStepBits) break;
      bits >>= width;
      count -= width;
      const std::size_t length = static_cast<std::size_t>(walked >> kLengthShift) + 1;  // no marks
      copyPixels(to, pixels + static_cast<std::uint32_t>(walked), length);
      assert(isWalkOf(tables, to, length, code, nextFree, oldCode, 0, state.pixelMask));
      tables.prefixTable[nextFree] = static_cast<std::uint16_t>(oldCode);
      tables.suffixTable[nextFree] = tables.entries[code].first;
      storeWord(tables.entries[nextFree], filledWord);
      ++nextFree;
      // A string taken out of a stable slot is that slot's walk: the slot
      // filled next gets its first pixel and its length (lengthField + 1).
      assert(((walked >> 40) & 0xFF) == 0);
      // (The upper half as a number: the length field is its top 16 bits,
      // the unused byte 0, so a shift clears the position and no 64-bit
      // mask is needed.)
      filledWord = ((walked >> 32) + (1u << (kLengthShift - 32))) << 32 | fill;
      fill += length;
      oldCode = code;
    } else {
      // The previous string plus its own first pixel.
      const std::uint64_t walked = wordOf(tables.entries[oldCode]);
      if ((walked & kStepByStepBits) || oldCode >= nextFree) break;
      bits >>= width;
      count -= width;
      std::size_t length = (static_cast<std::size_t>(walked >> kLengthShift) & 0xFFFF) + 1;
      copyPixels(to, pixels + static_cast<std::uint32_t>(walked), length);
      to[length++] = static_cast<std::uint8_t>(filledWord >> kFirstShift);
      assert(isWalkOf(tables, to, length, code, nextFree, oldCode,
                      static_cast<unsigned>(filledWord >> kFirstShift) & 0xFF, state.pixelMask));
      tables.prefixTable[nextFree] = static_cast<std::uint16_t>(oldCode);
      tables.suffixTable[nextFree] = static_cast<std::uint8_t>(walked >> kFirstShift);
      storeWord(tables.entries[nextFree], filledWord);
      // It is the walk of the slot filled now when that slot's first pixel
      // is the first pixel it adds; a code past nextFree names a slot left
      // over from before, unstable.
      const bool isWalk = code == nextFree && ((walked ^ filledWord) & kFirstBits) == 0;
      const unsigned field =
          (isWalk ? static_cast<unsigned>(length) : unsigned{kNoCopy | kNoLength}) | (code == nextFree ? 0 : kUnstable);
      ++nextFree;
      filledWord = fill | std::uint64_t{field} << kLengthShift | (walked & kFirstBits);
      fill += length;
      oldCode = code;
    }
  }

  state.bits.word = bits;
  state.bits.count = count;
  state.bits.next = next;
  state.fill = fill;
  state.nextFree = static_cast<int>(nextFree);
  state.oldCode = static_cast<int>(oldCode);
  state.firstPixel = static_cast<int>((filledWord >> kFirstShift) & 0xFF);
  state.previousStart = static_cast<std::uint32_t>(filledWord);
  state.previousField = static_cast<unsigned>(filledWord >> kLengthShift) & 0xFFFF & ~unsigned{kUnstable};
}

// Up to `codes` 12-bit codes once the table is full (nextFree past 4095: no
// slot is filled any more and every code is below nextFree); returns how
// many it decoded, stopping early as fillingStretch does.
[[gnu::noinline]] std::int64_t fullTableStretch(LoopState& state, LzwTables& tables, std::uint8_t* const pixels,
                                                const std::size_t limit, const std::int64_t codes) {
  std::uint64_t bits = state.bits.word;
  unsigned count = state.bits.count;
  const std::uint8_t* next = state.bits.next;
  std::size_t fill = state.fill;
  std::size_t previousStart = state.previousStart;
  std::size_t previousLength = 0;
  int code = state.oldCode;
  unsigned first = static_cast<unsigned>(state.firstPixel);
  const Entry* const entries = tables.entries.data();
  std::int64_t done = 0;
  for (; done < codes && fill < limit; ++done) {
    if (count < kMaxCodeWidth) {
      bits |= load64(next) << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    const auto thisCode = static_cast<int>(bits & 0xFFF);
    const std::uint64_t walked = wordOf(entries[static_cast<std::size_t>(thisCode)]);
    if (walked & kStepByStepBits) break;
    bits >>= kMaxCodeWidth;
    count -= kMaxCodeWidth;
    code = thisCode;
    first = static_cast<unsigned>(walked >> kFirstShift) & 0xFF;
    previousLength = (static_cast<unsigned>(walked >> kLengthShift) & 0xFFFF) + 1u;
    copyPixels(pixels + fill, pixels + static_cast<std::uint32_t>(walked), previousLength);
    assert(isWalkOf(tables, pixels + fill, previousLength, static_cast<std::size_t>(thisCode), kNextFreeCap, 0, 0,
                    state.pixelMask));
    previousStart = fill;
    fill += previousLength;
  }
  if (done > 0) {
    state.bits.word = bits;
    state.bits.count = count;
    state.bits.next = next;
    state.fill = fill;
    state.oldCode = code;
    state.firstPixel = static_cast<int>(first);
    state.previousStart = previousStart;
    state.previousField = static_cast<unsigned>(previousLength);
  }
  return done;
}

using FillingStretch = void (*)(LoopState&, LzwTables&, std::uint8_t*, std::size_t, int);
constexpr std::array<FillingStretch, kMaxCodeWidth + 1> kFillingStretches{nullptr,
                                                                          nullptr,
                                                                          &fillingStretch<2>,
                                                                          &fillingStretch<3>,
                                                                          &fillingStretch<4>,
                                                                          &fillingStretch<5>,
                                                                          &fillingStretch<6>,
                                                                          &fillingStretch<7>,
                                                                          &fillingStretch<8>,
                                                                          &fillingStretch<9>,
                                                                          &fillingStretch<10>,
                                                                          &fillingStretch<11>,
                                                                          &fillingStretch<12>};

// Decodes up to `maxCodes` codes while they are plain ones, in stretches of
// one code width: returns how many it decoded, stopping at a clear or end
// code, a slot that must be walked step by step, fewer unframed bytes left
// than a stretch may need, a nextFree at or below pixelMask, or at `limit`.
std::int64_t fastRun(LoopState& state, LzwTables& tables, std::uint8_t* const pixels, const std::uint8_t* unframed,
                     const std::size_t limit, const int pixelMask, const std::int64_t maxCodes) {
  std::int64_t done = 0;
  while (done < maxCodes && state.fill < limit && state.nextFree > pixelMask) {
    // Codes whose refills all find 8 unframed bytes: before the k-th code at
    // most 12 (k - 1) bits have been used, and the bytes taken in cover them
    // and fewer than 12 bits more.
    std::int64_t codes = (8 * dataBytesLeft(state.bits, unframed) - 80) / 12;
    if (codes <= 0) break;
    codes = std::min(codes, maxCodes - done);
    if (state.nextFree > kLastSlot) {
      const std::int64_t full = fullTableStretch(state, tables, pixels, limit, codes);
      // Each code counts nextFree on, up to 4097.
      if (full > 0) state.nextFree = kNextFreeCap;
      done += full;
      if (full < codes) break;
      continue;
    }
    // The width grows right after the fill that makes nextFree reach
    // widthLimit (at once after a clear code with minCodeSize 1).
    int stretchEnd = state.codeWidth < kMaxCodeWidth ? std::max(state.widthLimit, state.nextFree + 1) : kLastSlot + 1;
    stretchEnd = static_cast<int>(std::min<std::int64_t>(stretchEnd, state.nextFree + codes));
    const int before = state.nextFree;
    kFillingStretches[state.codeWidth](state, tables, pixels, limit, stretchEnd);
    // Every code of a filling stretch fills one slot.
    done += state.nextFree - before;
    if (state.nextFree != before && state.nextFree >= state.widthLimit && state.codeWidth < kMaxCodeWidth) {
      ++state.codeWidth;
      state.widthLimit *= 2;
    }
    if (state.nextFree < stretchEnd) break;
  }
  return done;
}

struct Walked {
  std::size_t length;
  int firstPixel;
};

// A string through the step-by-step walk, written first pixel first.
[[gnu::noinline]] Walked walkedString(LzwTables& tables, int code, std::int64_t nextFree, int oldCode, int firstPixel,
                                      int pixelMask, std::uint8_t* to) {
  const int depth = tables.walk(code, nextFree, oldCode, firstPixel, pixelMask);
  for (int i = 0; i < depth; ++i) to[i] = tables.pixelStack[static_cast<std::size_t>(depth - 1 - i)];
  return {static_cast<std::size_t>(depth), firstPixel};
}

// After the history moved everything `moved` places towards its start.
void historyMoved(LoopState& state, Entry* entries, int firstSlot, std::size_t moved) {
  assert(moved <= state.fill - kHistoryStart);
  state.fill -= moved;
  if (state.previousStart >= kHistoryStart + moved) {
    state.previousStart -= moved;
  } else {
    state.previousField |= kNoCopy;
  }
  for (int slot = firstSlot; slot < state.nextFree && slot <= kLastSlot; ++slot) {
    Entry& entry = entries[slot];
    if (entry.position >= kHistoryStart + moved) {
      entry.position -= static_cast<std::uint32_t>(moved);
      // Invariant 3: a copy kept lies whole in what was kept.
      assert((entry.lengthField & kNoCopy) != 0 ||
             entry.position + (entry.lengthField & kLengthBits) + 1u <= state.fill);
    } else {
      entry.lengthField |= kNoCopy;
    }
  }
}

// Puts the code just read back into the bit buffer.
inline void unread(BitBuffer& bits, int code, unsigned width) {
  bits.word = bits.word << width | static_cast<std::uint64_t>(code);
  bits.count += width;
}

// The length and first pixel of the output of a pixel or table code, from
// the entries where they know it (invariant 4), else through the walk.
Walked lengthOf(const LoopState& state, const LzwTables& tables, int code) {
  const bool known = code < state.nextFree;
  const Entry walked = tables.entries[static_cast<std::size_t>(known ? code : state.oldCode)];
  if (!(walked.lengthField & (kUnstable | kNoLength)) &&
      (known || !leftOver(state.oldCode, state.nextFree, state.pixelMask))) {
    return {static_cast<std::size_t>(walked.lengthField & kLengthBits) + (known ? 1u : 2u), walked.first};
  }
  int first = state.firstPixel;
  const int length = tables.walkLength(code, state.nextFree, state.oldCode, first, state.pixelMask);
  return {static_cast<std::size_t>(length), first};
}

// Up to `codes` 12-bit codes once the table is full, each from its entry's
// length alone while it knows one (and is not the clear or end code) and its
// output fits in the `room` pixels left above the target; returns how many,
// adding their pixels to `skipped`. The unframed bytes must hold all their
// bits and 8 bytes more. No key is polled here.
std::int64_t fullTableSkip(LoopState& state, const LzwTables& tables, const std::int64_t codes, std::uint64_t room,
                           std::uint64_t& skipped) {
  std::uint64_t bits = state.bits.word;
  unsigned count = state.bits.count;
  const std::uint8_t* next = state.bits.next;
  const Entry* const entries = tables.entries.data();
  std::size_t code = 0;
  std::uint64_t length = 0;
  std::uint64_t total = 0;
  std::int64_t done = 0;
  for (; done < codes; ++done) {
    if (count < kMaxCodeWidth) {
      bits |= load64(next) << count;
      next += (63 - count) >> 3;
      count |= 56;
    }
    const auto thisCode = static_cast<std::size_t>(bits & 0xFFF);
    const unsigned field = entries[thisCode].lengthField;
    if (field & (kUnstable | kNoLength)) break;
    const unsigned thisLength = (field & kLengthBits) + 1u;
    if (thisLength > room) break;
    room -= thisLength;
    total += thisLength;
    bits >>= kMaxCodeWidth;
    count -= kMaxCodeWidth;
    code = thisCode;
    length = thisLength;
  }
  if (done > 0) {
    state.bits.word = bits;
    state.bits.count = count;
    state.bits.next = next;
    state.oldCode = static_cast<int>(code);
    state.firstPixel = entries[code].first;
    state.previousField = static_cast<unsigned>(length) | kNoCopy;
    state.nextFree = kNextFreeCap;
    skipped += total;
  }
  return done;
}

// Decodes the codes whose output lies wholly in the first `above` pixels,
// which no row of the target shows, from lengths alone: the string tables
// and entries are filled as decoding fills them (every new entry without a
// copy), nothing is put out. Stops before the first code whose output would
// reach past them (`skipped` then says how many pixels went by), or ends
// the decode as the main loop does: a key (`keyPressed`, called after each
// code), the end code, the last code past the end of the file.
// `quietCodes()` says how many codes may go without a poll (their polls
// certain to find nothing), `spendQuiet(n)` counts n of them as polled.
template <typename KeyCheck, typename QuietCodes, typename SpendQuiet>
std::optional<DecodeEnd> skipRowsAbove(LoopState& state, LzwTables& tables, const Parameters& params,
                                       Unframer& unframer, std::uint8_t* unframed, const std::uint64_t above,
                                       std::uint64_t& skipped, KeyCheck keyPressed, QuietCodes quietCodes,
                                       SpendQuiet spendQuiet) {
  while (skipped < above) {
    if (state.nextFree > kLastSlot) {
      // A full table: slots no longer change, so most codes take a few
      // instructions each.
      if (const std::uint64_t quiet = quietCodes(); quiet != 0) {
        if (state.bits.end - state.bits.next < kRefillBelow) refill(state.bits, unframer, unframed);
        const std::int64_t byData = (8 * dataBytesLeft(state.bits, unframed) - 80) / 12;
        const std::int64_t codes =
            std::min<std::int64_t>(byData, static_cast<std::int64_t>(std::min<std::uint64_t>(quiet, INT64_MAX)));
        if (codes > 0) {
          const std::int64_t done = fullTableSkip(state, tables, codes, above - skipped, skipped);
          spendQuiet(static_cast<std::uint64_t>(done));
          if (skipped == above) break;
        }
      }
    }
    const unsigned width = state.codeWidth;
    if (state.bits.count < width) {
      if (state.bits.end - state.bits.next < 8) refill(state.bits, unframer, unframed);
      topUp(state.bits, width);
    }
    int code = static_cast<int>(state.bits.word & ((1u << width) - 1));
    state.bits.word >>= width;
    state.bits.count -= width;
    const bool lastCode = state.nextFree == kNextFreeCap && pastEnd(state.bits, unframed);
    if (isStringCode(code, params)) {
      const Walked out = lengthOf(state, tables, code);
      if (out.length > above - skipped) {
        unread(state.bits, code, width);
        return std::nullopt;
      }
      // The main loop's end of a pass, with nothing put out: the output
      // has no copy.
      endPass(state, tables, params.pixelMask, code, out.length, out.firstPixel);
      state.fill -= out.length;
      state.previousField |= kNoCopy;
      skipped += out.length;
    } else if (code == params.clearCode) {
      state.codeWidth = static_cast<unsigned>(params.initialWidth);
      state.widthLimit = 1 << state.codeWidth;
      state.nextFree = params.firstFree;
      if (state.bits.count < state.codeWidth) {
        if (state.bits.end - state.bits.next < 8) refill(state.bits, unframer, unframed);
        topUp(state.bits, state.codeWidth);
      }
      code = static_cast<int>(state.bits.word & ((1u << state.codeWidth) - 1));
      state.bits.word >>= state.codeWidth;
      state.bits.count -= state.codeWidth;
      state.oldCode = code;
      state.firstPixel = code & params.pixelMask;
      state.previousField = (code <= params.pixelMask ? 1 : unsigned{kNoLength}) | kNoCopy;
      ++skipped;
    }
    if (keyPressed()) return DecodeEnd::KeyPressed;
    if (code == params.endCode) return DecodeEnd::EndCode;
    if (lastCode) return DecodeEnd::EndOfData;
  }
  return std::nullopt;
}

}  // namespace

DecodeEnd decodeFast(LzwTables& tables, const Parameters& params, ImageDataSource& source, PixelTarget& target,
                     KeyPoller& keys) {
  tables.reset(params);
  History history(target, params, tables.history, tables.historySize);
  if (history.belowBottom()) return DecodeEnd::BelowTarget;

  Unframer unframer(source, params.firstBlockLength);
  tables.unframed.resize(kUnframedSize);
  std::uint8_t* const unframed = tables.unframed.data();
  std::uint8_t* const pixels = history.pixels();
  const int firstSlot = std::max(params.firstFree, params.pixelMask + 1);
  // Before the first code: oldCode 0, firstPixel 0, and no output.
  LoopState state{{0, 0, unframed, unframed, 0, UINT64_MAX},
                  kHistoryStart,
                  params.firstFree,
                  static_cast<unsigned>(params.initialWidth),
                  1 << params.initialWidth,
                  0,
                  0,
                  kHistoryStart,
                  // Slot firstFree, filled by a first code that is not a clear
                  // code: 0 and that code's first pixel.
                  unsigned{1} | kNoCopy,
                  params.pixelMask};
  bool polling = keys.keyCanCome();
  DecodeEnd result = DecodeEnd::EndOfData;

  // The next code (past the end of the file, of zero bits).
  auto readCode = [&] {
    if (state.bits.count < state.codeWidth) {
      if (state.bits.end - state.bits.next < 8) refill(state.bits, unframer, unframed);
      topUp(state.bits, state.codeWidth);
    }
    const auto code = static_cast<int>(state.bits.word & ((1u << state.codeWidth) - 1));
    state.bits.word >>= state.codeWidth;
    state.bits.count -= state.codeWidth;
    return code;
  };
  // Rows drawn, the history compacted; true when nothing more can be drawn.
  auto drawAndMakeRoom = [&] {
    history.drawRows(state.fill);
    if (history.belowBottom()) return true;
    if (const std::size_t moved = history.compactIfFull(state.fill))
      historyMoved(state, tables.entries.data(), firstSlot, moved);
    return false;
  };

  // The polls the key source knows to find nothing: each code's poll is
  // counted as made out of these while any are left (`unreported` of them
  // not yet passed on to the key source), and made only once they are used
  // up, so a poll is made at the very code where the source would look.
  std::uint64_t quietLeft = 0;
  std::uint64_t unreported = 0;
  auto reportQuiet = [&] {
    if (unreported != 0) keys.skipQuietPolls(std::exchange(unreported, 0));
  };
  // The poll after a code; true when it finds a key.
  auto poll = [&] {
    if (quietLeft != 0) {
      --quietLeft;
      ++unreported;
      return false;
    }
    reportQuiet();
    if (!keys.pollKey().empty()) return true;
    polling = keys.keyCanCome();
    return false;
  };

  try {
    // Rows that can never reach the target cost only their codes' lengths.
    if (const std::uint64_t above = history.pixelsAbove(); above != 0) {
      std::uint64_t skipped = 0;
      const std::optional<DecodeEnd> end = skipRowsAbove(
          state, tables, params, unframer, unframed, above, skipped,
          [&] {
            if (!polling) return false;
            if (quietLeft == 0) {
              reportQuiet();
              quietLeft = keys.quietPolls();
            }
            return poll();
          },
          [&]() -> std::uint64_t {
            if (!polling) return UINT64_MAX;
            if (quietLeft == 0) {
              reportQuiet();
              quietLeft = keys.quietPolls();
            }
            return quietLeft;
          },
          [&](std::uint64_t done) {
            if (!polling) return;
            quietLeft -= done;
            unreported += done;
          });
      state.fill = history.skipped(skipped);
      if (end || history.belowBottom()) {
        // (Below: a target whose bottom row lies above row 0, reached.)
        reportQuiet();
        return end ? *end : DecodeEnd::BelowTarget;
      }
    }
    while (true) {
      // Without polls as long as no poll could find a key: when none can
      // come, or for the polls the key source knows to be quiet.
      if (polling && quietLeft == 0) {
        reportQuiet();
        quietLeft = keys.quietPolls();
      }
      if (!polling || quietLeft != 0) {
        if (state.bits.end - state.bits.next < kRefillBelow) refill(state.bits, unframer, unframed);
        const std::int64_t most =
            polling ? static_cast<std::int64_t>(std::min<std::uint64_t>(quietLeft, INT64_MAX)) : INT64_MAX;
        const auto done = static_cast<std::uint64_t>(
            fastRun(state, tables, pixels, unframed, history.limit(polling), params.pixelMask, most));
        if (polling) {
          quietLeft -= done;
          unreported += done;
        }
        if (state.fill >= history.limit(polling) && drawAndMakeRoom()) {
          result = DecodeEnd::BelowTarget;
          break;
        }
      }

      // One pass, whatever the code.
      int code = readCode();
      // Past the end of the file the bytes read as 0 and decoding goes on,
      // until a code finds nextFree past 4096: that code is the last. (The
      // fast stretches take no bit past the end.)
      const bool lastCode = state.nextFree == kNextFreeCap && pastEnd(state.bits, unframed);
      if (isStringCode(code, params)) {
        // A pixel or table code: its string, or past nextFree the previous
        // string plus its own first pixel.
        std::uint8_t* const to = pixels + state.fill;
        const bool known = code < state.nextFree;
        const Entry walked = tables.entries[static_cast<std::size_t>(known ? code : state.oldCode)];
        if (!(walked.lengthField & kWalkStepByStep) &&
            (known || !leftOver(state.oldCode, state.nextFree, params.pixelMask))) {
          std::size_t length = static_cast<std::size_t>(walked.lengthField) + 1;
          copyPixels(to, pixels + walked.position, length);
          if (!known) to[length++] = static_cast<std::uint8_t>(state.firstPixel);
          assert(isWalkOf(tables, to, length, static_cast<std::size_t>(code), static_cast<std::size_t>(state.nextFree),
                          static_cast<std::size_t>(state.oldCode), static_cast<unsigned>(state.firstPixel),
                          params.pixelMask));
          endPass(state, tables, params.pixelMask, code, length, walked.first);
        } else {
          // Step by step, through the pixel stack.
          const Walked slow =
              walkedString(tables, code, state.nextFree, state.oldCode, state.firstPixel, params.pixelMask, to);
          // A stable slot that had no copy has one now: its walk, just put
          // out (invariant 1).
          if (known && !(walked.lengthField & kUnstable)) {
            tables.entries[static_cast<std::size_t>(code)] =
                Entry{static_cast<std::uint32_t>(state.fill), static_cast<std::uint8_t>(slow.firstPixel), 0,
                      static_cast<std::uint16_t>(slow.length - 1)};
          }
          endPass(state, tables, params.pixelMask, code, slow.length, slow.firstPixel);
        }
      } else if (code == params.clearCode) {
        // The slots filled since the last clear code are left over from now
        // on: at or past nextFree, they count as unstable.
        state.codeWidth = static_cast<unsigned>(params.initialWidth);
        state.widthLimit = 1 << state.codeWidth;
        state.nextFree = params.firstFree;
        // The code after it is drawn masked, not tested against the clear
        // or end code.
        code = readCode();
        state.oldCode = code;
        state.firstPixel = code & params.pixelMask;
        state.previousStart = state.fill;
        state.previousField = code <= params.pixelMask ? 1 : unsigned{kNoCopy | kNoLength};
        pixels[state.fill++] = static_cast<std::uint8_t>(state.firstPixel);
      }

      if (polling && poll()) {
        result = DecodeEnd::KeyPressed;
        break;
      }
      if (code == params.endCode) {
        result = DecodeEnd::EndCode;
        break;
      }
      if (lastCode) {
        result = DecodeEnd::EndOfData;
        break;
      }
      if (state.fill >= history.limit(polling) && drawAndMakeRoom()) {
        result = DecodeEnd::BelowTarget;
        break;
      }
    }
  } catch (...) {
    history.drawAll(state.fill);
    reportQuiet();
    throw;
  }
  history.drawAll(state.fill);
  reportQuiet();
  return result;
}

}  // namespace tesselor
