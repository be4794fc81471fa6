// The rows above the target, which nothing can show, decoded from their
// codes' lengths alone: the string tables and entries change as decoding
// changes them, but no pixel is made.

#include <algorithm>
#include <climits>

#include "converter/lzw_fast_state.h"

namespace tesselor {
namespace {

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

}  // namespace

std::optional<DecodeEnd> skipRowsAbove(LoopState& state, LzwTables& tables, const Parameters& params,
                                       Unframer& unframer, std::uint8_t* unframed, const std::uint64_t above,
                                       std::uint64_t& skipped, PollBudget& polls, bool& dataEnded) {
  while (skipped < above) {
    if (state.nextFree > kLastSlot) {
      // A full table: slots no longer change, so most codes take a few
      // instructions each.
      if (const std::uint64_t quiet = polls.quietCodes(); quiet != 0) {
        refillIfLow(state.bits, unframer, unframed);
        const std::int64_t codes = std::min<std::int64_t>(
            codesAtHand(state.bits, unframed), static_cast<std::int64_t>(std::min<std::uint64_t>(quiet, INT64_MAX)));
        if (codes > 0) {
          const std::int64_t done = fullTableSkip(state, tables, codes, above - skipped, skipped);
          polls.spend(static_cast<std::uint64_t>(done));
          if (skipped == above) break;
        }
      }
    }
    const unsigned width = state.codeWidth;
    int code = takeCode(state.bits, unframer, unframed, width);
    const bool lastCode = state.nextFree == kNextFreeCap && pastEnd(state.bits, unframed);
    if (isStringCode(code, params)) {
      const Walked out = lengthOf(state, tables, code);
      if (out.length > above - skipped) {
        untake(state.bits, code, width);
        return std::nullopt;
      }
      // The main loop's end of a pass, with nothing put out: the output
      // has no copy.
      endPass(state, tables, params.pixelMask, code, out.length, out.firstPixel);
      state.fill -= out.length;
      state.previousField |= kNoCopy;
      skipped += out.length;
    } else if (code == params.clearCode) {
      code = restartAfterClear(state, params, unframer, unframed);
      state.previousField = (code <= params.pixelMask ? 1 : unsigned{kNoLength}) | kNoCopy;
      ++skipped;
    }
    polls.quietCodes();  // asks the key source for quiet polls when none are left
    dataEnded = code == params.endCode || lastCode;
    if (polls.keyAfterCode()) return DecodeEnd::KeyPressed;
    if (code == params.endCode) return DecodeEnd::EndCode;
    if (lastCode) return DecodeEnd::EndOfData;
  }
  return std::nullopt;
}

}  // namespace tesselor
