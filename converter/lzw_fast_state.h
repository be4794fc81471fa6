#pragma once
// What the fast decode loop carries from code to code, and the end of a pass
// that both its parts share: the loop over the rows the target shows
// (lzw_fast_loop.cpp) and the one over rows above the target, decoded from
// their codes' lengths alone (lzw_rows_above.cpp). Internal to the decoder.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "converter/lzw_bit_buffer.h"
#include "converter/lzw_poll_budget.h"
#include "converter/lzw_tables.h"

namespace tesselor {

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
inline constexpr unsigned kFirstShift = 32;
inline constexpr unsigned kLengthShift = 48;
inline constexpr std::uint64_t kStepByStepBits = std::uint64_t{kWalkStepByStep} << kLengthShift;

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

// After a clear code: the code width and nextFree as after the first one.
// Returns the code after it, which is drawn masked and never taken for a
// clear or end code; it becomes oldCode and gives firstPixel.
inline int restartAfterClear(LoopState& state, const Parameters& params, Unframer& unframer, std::uint8_t* unframed) {
  state.codeWidth = static_cast<unsigned>(params.initialWidth);
  state.widthLimit = 1 << state.codeWidth;
  state.nextFree = params.firstFree;
  const int code = takeCode(state.bits, unframer, unframed, state.codeWidth);
  state.oldCode = code;
  state.firstPixel = code & params.pixelMask;
  return code;
}

struct Walked {
  std::size_t length;
  int firstPixel;
};

// Decodes the codes whose output lies wholly in the first `above` pixels,
// which no row of the target shows, from lengths alone: the string tables
// and entries are filled as decoding fills them (every new entry without a
// copy), nothing is put out. Stops before the first code whose output would
// reach past them (`skipped` then says how many pixels went by), or ends
// the decode as the main loop does: a key (the poll after each code), the end
// code, the last code past the end of the file (`dataEnded` then says
// whether the code after which it ended was one of these two).
std::optional<DecodeEnd> skipRowsAbove(LoopState& state, LzwTables& tables, const Parameters& params,
                                       Unframer& unframer, std::uint8_t* unframed, std::uint64_t above,
                                       std::uint64_t& skipped, PollBudget& polls, bool& dataEnded);

}  // namespace tesselor
