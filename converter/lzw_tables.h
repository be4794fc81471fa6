#pragma once
// What both decode loops share: the decoder's parameters taken from GifInfo,
// the string tables, the step-by-step string walk, and the fast loop's view
// of the table slots (its entries). Internal to the decoder; the tests read
// the predicates.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "converter/lzw_decoder.h"

namespace tesselor {

class NumberedError;

// The string tables have slots 0-4096; a 12-bit code addresses 0-4095, so
// slot 4095 is the last one ever filled.
inline constexpr int kLastSlot = 4095;
inline constexpr int kTableSlots = 4097;
// nextFree counts the codes decoded the ordinary way after a clear code while
// it is at most 4096, so it stops at 4097 (nothing is stored past slot 4095).
inline constexpr int kNextFreeCap = 4097;
// The longest string the table can make has 4096 pixels (one per slot on an
// acyclic walk, plus the first pixel pushed for a code past nextFree). A walk
// that pushes more than this has met a slot pointing back into its own chain.
inline constexpr int kStackCapacity = 4097;
inline constexpr int kMaxCodeWidth = 12;

// Slot k (0-11) = 2^(k+2): widthLimit after a clear code = slot (initialWidth - 2).
inline constexpr std::array<std::int64_t, 13> kWidthLimits{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 0};
// Slot k (1-8) = 2^k - 1: pixelMask = slot bitsPerPixel.
inline constexpr std::array<int, 9> kPixelMasks{0, 1, 3, 7, 15, 31, 63, 127, 255};

// What the decode loops need of GifInfo, checked and widened.
struct Parameters {
  int clearCode;
  int endCode;
  int firstFree;
  int initialWidth;
  int pixelMask;
  int firstBlockLength;
  std::int64_t imageLeft;
  std::int64_t imageTop;
  // Pixels per row: plotX wraps back to imageLeft once it passes imageRight;
  // when imageRight lies left of imageLeft every pixel wraps.
  std::int64_t rowLength;
};

// Raises error 9 for values outside the tables.
Parameters parametersOf(const GifInfo& info);

// A code that is neither the clear code nor the end code: a pixel or table
// code, decoded through its string.
inline bool isStringCode(int code, const Parameters& params) {
  return code != params.clearCode && code != params.endCode;
}

// A table slot at or past nextFree: filled before the last clear code or
// never, so its entry is out of date and its walk can still change.
inline bool leftOver(int code, int nextFree, int pixelMask) { return code >= nextFree && code > pixelMask; }

// The fast loop's entry for one slot: where a copy of the slot's string lies
// in the pixel history, the string's first pixel, and its length - 1 with
// marks (see lzw_fast_loop.cpp).
struct Entry {
  std::uint32_t position;
  std::uint8_t first;
  std::uint8_t unused;
  std::uint16_t lengthField;
};
static_assert(sizeof(Entry) == 8);
// The string's length - 1, unless kNoLength says it is not known.
inline constexpr std::uint16_t kLengthBits = 0x1FFF;
// The slot's string can change before the next clear code.
inline constexpr std::uint16_t kUnstable = 0x8000;
// The string has no copy in the history (`position` means nothing).
inline constexpr std::uint16_t kNoCopy = 0x4000;
// The string's length is not known either (its slot has kNoCopy too).
inline constexpr std::uint16_t kNoLength = 0x2000;
// Either mark that sends a slot's walk through the string tables.
inline constexpr std::uint16_t kWalkStepByStep = kUnstable | kNoCopy;

// The pixel history starts with constant strings: every root pixel, then
// 0, 0 (the walk of a slot below firstFree that is never filled).
inline constexpr std::uint32_t kZeroZero = 256;
inline constexpr std::size_t kHistoryStart = 272;

// The arrays are left uninitialised (the tables are made with
// make_unique_for_overwrite): reset() writes the string tables and every
// entry before a decode reads them, and the pixel stack is written before it
// is read; zeroing them first as well cost 49 000 instructions a run.
struct LzwTables {
  std::array<std::uint16_t, kTableSlots> prefixTable;
  std::array<std::uint8_t, kTableSlots> suffixTable;
  std::array<std::uint8_t, kStackCapacity> pixelStack;
  // The fast loop's view of slots 0-4095 (see lzw_fast_loop.cpp).
  std::array<Entry, kLastSlot + 1> entries;
  // The fast loop's unframed image data bytes.
  std::vector<std::uint8_t> unframed;
  // The fast loop's pixel history. Left uninitialised: every byte is written
  // before it is read, and pages never touched cost nothing.
  std::unique_ptr<std::uint8_t[]> history;
  std::size_t historySize = 0;

  // The state after the first clear code: string tables zero, every entry as
  // a fresh decode finds it.
  void reset(const Parameters& params);

  // Pushes the string of `code` onto the pixel stack, last pixel first, as
  // the step-by-step walk does; sets firstPixel; returns the stack depth.
  // Raises error 9 for a walk longer than any string.
  int walk(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask);
  // The length of that walk and its first pixel, without the pixels; the
  // same error 9.
  int walkLength(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask) const;
};

// The rows of one decode: it ends at `bottom`, the first row not made (the
// target's height or DecodeRows::end, whichever comes first), and a table
// fault from `firstUnread` on ends it quietly.
struct RowSpan {
  std::int64_t bottom;
  std::int64_t firstUnread;
  static RowSpan of(const PixelTarget& target, const DecodeRows& rows) {
    return {std::min(target.height(), rows.end), rows.firstUnread};
  }
};

// True when `error`, raised by a string walk while the plot position is in
// row `plotRow`, ends decoding as the end code would instead
// (DecodeRows::firstUnread).
bool endsDecodingQuietly(const NumberedError& error, std::int64_t plotRow, const RowSpan& rows);

// The two loops, on tables of their own.
DecodeResult decodeStepByStep(LzwTables& tables, const Parameters& params, const RowSpan& rows, ImageDataSource& source,
                              PixelTarget& target, KeyPoller& keys);
DecodeResult decodeFast(LzwTables& tables, const Parameters& params, const RowSpan& rows, ImageDataSource& source,
                        PixelTarget& target, KeyPoller& keys);

}  // namespace tesselor
