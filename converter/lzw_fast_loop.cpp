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
// The pieces: the image data comes through Unframer (lzw_unframer.h) into
// the bit buffer (lzw_bit_buffer.h); the pixels go into the History
// (lzw_history.h); the key polls are counted by PollBudget
// (lzw_poll_budget.h); rows above the target are decoded from lengths alone
// (lzw_rows_above.cpp). Here: the stretches of one code width without a
// poll, the pass for one code of any kind, and FastDecode, which runs them.
//
// Invariants (checked by assert wherever NDEBUG is not defined: Debug builds,
// and the sanitizer and fuzz builds CI makes):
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
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstring>
#include <optional>

#include "converter/lzw_fast_state.h"
#include "converter/lzw_history.h"
#include "platform/numbered_error.h"

namespace tesselor {
namespace {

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
// the code's walk through the string tables (only where asserts are on).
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

// Slot `slot` filled: its prefix, its suffix and its entry as a word.
[[gnu::always_inline]] inline void fillSlot(LzwTables& tables, std::size_t slot, std::size_t prefix,
                                            std::uint8_t suffix, std::uint64_t word) {
  tables.prefixTable[slot] = static_cast<std::uint16_t>(prefix);
  tables.suffixTable[slot] = suffix;
  storeWord(tables.entries[slot], word);
}

// What a stretch leaves for the slot filled next, from the word it would
// get: the first pixel, and the previous output's place and length field.
[[gnu::always_inline]] inline void keepNextSlot(LoopState& state, std::uint64_t filledWord) {
  state.firstPixel = static_cast<int>((filledWord >> kFirstShift) & 0xFF);
  state.previousStart = static_cast<std::uint32_t>(filledWord);
  state.previousField = static_cast<unsigned>(filledWord >> kLengthShift) & 0xFFFF & ~unsigned{kUnstable};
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
      fillSlot(tables, nextFree, oldCode, tables.entries[code].first, filledWord);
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
      fillSlot(tables, nextFree, oldCode, static_cast<std::uint8_t>(walked >> kFirstShift), filledWord);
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
  keepNextSlot(state, filledWord);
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
    // Codes whose refills all find 8 unframed bytes.
    std::int64_t codes = codesAtHand(state.bits, unframed);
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

// One decode: the fast stretches while no poll can find a key, one code at a
// time otherwise.
class FastDecode {
 public:
  FastDecode(LzwTables& tables, const Parameters& params, const RowSpan& rows, ImageDataSource& source,
             PixelTarget& target, KeyPoller& keys)
      : tables_(tables),
        params_(params),
        rows_(rows),
        history_(target, params, rows.bottom, tables.history, tables.historySize),
        unframer_(source, params.firstBlockLength),
        firstSlot_(std::max(params.firstFree, params.pixelMask + 1)),
        polls_(keys) {}

  DecodeResult run();

 private:
  DecodeResult result(DecodeEnd end) const { return {end, history_.rowAt(state_.fill), dataEnded_}; }
  // While polls are made, rows are drawn soon after they are complete.
  DrawPace drawPace() const { return polls_.polling() ? DrawPace::Soon : DrawPace::WhenFull; }
  std::optional<DecodeEnd> rowsAbove();
  bool quietStretch(std::uint64_t quiet);
  std::optional<DecodeEnd> onePass();
  void stringCode(int code);
  bool drawAndMakeRoom();

  LzwTables& tables_;
  const Parameters& params_;
  const RowSpan rows_;
  History history_;
  Unframer unframer_;
  std::uint8_t* unframed_ = nullptr;
  std::uint8_t* pixels_ = nullptr;
  const int firstSlot_;
  LoopState state_{};
  PollBudget polls_;
  // The last code read ended the image data: the end code, or the last code
  // past the end of the file.
  bool dataEnded_ = false;
};

DecodeResult FastDecode::run() {
  if (history_.belowBottom()) return {DecodeEnd::BelowTarget, params_.imageTop, false};
  tables_.unframed.resize(kUnframedSize);
  unframed_ = tables_.unframed.data();
  pixels_ = history_.pixels();
  // Before the first code: oldCode 0, firstPixel 0, and no output.
  state_ = LoopState{{0, 0, unframed_, unframed_, 0, UINT64_MAX},
                     kHistoryStart,
                     params_.firstFree,
                     static_cast<unsigned>(params_.initialWidth),
                     1 << params_.initialWidth,
                     0,
                     0,
                     kHistoryStart,
                     // Slot firstFree, filled by a first code that is not a
                     // clear code: 0 and that code's first pixel.
                     unsigned{1} | kNoCopy,
                     params_.pixelMask};
  std::optional<DecodeEnd> end;
  try {
    // Rows that can never reach the target cost only their codes' lengths.
    if (history_.pixelsAbove() != 0) {
      end = rowsAbove();
      if (end) {
        polls_.report();
        return result(*end);
      }
    }
    while (true) {
      // Without polls as long as no poll could find a key: when none can
      // come, or for the polls the key source knows to be quiet.
      if (const std::uint64_t quiet = polls_.quietCodes(); quiet != 0 && quietStretch(quiet)) {
        end = DecodeEnd::BelowTarget;
        break;
      }
      end = onePass();
      if (end) break;
    }
  } catch (const NumberedError& error) {
    // Drawn down to the string that could not be walked.
    const std::int64_t row = history_.rowAt(state_.fill);
    history_.drawAll(state_.fill);
    polls_.report();
    if (!endsDecodingQuietly(error, row, rows_)) throw;
    return {DecodeEnd::TableFault, row, false};
  } catch (...) {
    history_.drawAll(state_.fill);
    polls_.report();
    throw;
  }
  const DecodeResult ended = result(*end);
  history_.drawAll(state_.fill);
  polls_.report();
  return ended;
}

// The rows above the target; an end when decoding ends there (below: a
// target whose bottom row lies above row 0, reached).
std::optional<DecodeEnd> FastDecode::rowsAbove() {
  std::uint64_t skipped = 0;
  const std::optional<DecodeEnd> end = skipRowsAbove(state_, tables_, params_, unframer_, unframed_,
                                                     history_.pixelsAbove(), skipped, polls_, dataEnded_);
  state_.fill = history_.skipped(skipped);
  if (end) return end;
  if (history_.belowBottom()) return DecodeEnd::BelowTarget;
  return std::nullopt;
}

// Up to `quiet` codes through the fast stretches; true when nothing more can
// be drawn.
bool FastDecode::quietStretch(std::uint64_t quiet) {
  refillIfLow(state_.bits, unframer_, unframed_);
  const auto most = static_cast<std::int64_t>(std::min<std::uint64_t>(quiet, INT64_MAX));
  const DrawPace pace = drawPace();
  const std::int64_t done = fastRun(state_, tables_, pixels_, unframed_, history_.limit(pace), params_.pixelMask, most);
  polls_.spend(static_cast<std::uint64_t>(done));
  return state_.fill >= history_.limit(pace) && drawAndMakeRoom();
}

// One code, whatever it is, and the poll after it; an end when decoding ends
// there.
std::optional<DecodeEnd> FastDecode::onePass() {
  int code = takeCode(state_.bits, unframer_, unframed_, state_.codeWidth);
  // Past the end of the file the bytes read as 0 and decoding goes on, until
  // a code finds nextFree past 4096: that code is the last. (The fast
  // stretches take no bit past the end.)
  const bool lastCode = state_.nextFree == kNextFreeCap && pastEnd(state_.bits, unframed_);
  if (isStringCode(code, params_)) {
    stringCode(code);
  } else if (code == params_.clearCode) {
    // The slots filled since the last clear code are left over from now on:
    // at or past nextFree, they count as unstable.
    code = restartAfterClear(state_, params_, unframer_, unframed_);
    state_.previousStart = state_.fill;
    state_.previousField = code <= params_.pixelMask ? 1 : unsigned{kNoCopy | kNoLength};
    pixels_[state_.fill++] = static_cast<std::uint8_t>(state_.firstPixel);
  }
  dataEnded_ = code == params_.endCode || lastCode;
  if (polls_.keyAfterCode()) return DecodeEnd::KeyPressed;
  if (code == params_.endCode) return DecodeEnd::EndCode;
  if (lastCode) return DecodeEnd::EndOfData;
  if (state_.fill >= history_.limit(drawPace()) && drawAndMakeRoom()) return DecodeEnd::BelowTarget;
  return std::nullopt;
}

// A pixel or table code: its string, or past nextFree the previous string
// plus its own first pixel.
void FastDecode::stringCode(int code) {
  LoopState& state = state_;
  std::uint8_t* const to = pixels_ + state.fill;
  const bool known = code < state.nextFree;
  const Entry walked = tables_.entries[static_cast<std::size_t>(known ? code : state.oldCode)];
  if (!(walked.lengthField & kWalkStepByStep) &&
      (known || !leftOver(state.oldCode, state.nextFree, params_.pixelMask))) {
    std::size_t length = static_cast<std::size_t>(walked.lengthField) + 1;
    copyPixels(to, pixels_ + walked.position, length);
    if (!known) to[length++] = static_cast<std::uint8_t>(state.firstPixel);
    assert(isWalkOf(tables_, to, length, static_cast<std::size_t>(code), static_cast<std::size_t>(state.nextFree),
                    static_cast<std::size_t>(state.oldCode), static_cast<unsigned>(state.firstPixel),
                    params_.pixelMask));
    endPass(state, tables_, params_.pixelMask, code, length, walked.first);
    return;
  }
  // Step by step, through the pixel stack.
  const Walked slow =
      walkedString(tables_, code, state.nextFree, state.oldCode, state.firstPixel, params_.pixelMask, to);
  // A stable slot that had no copy has one now: its walk, just put out
  // (invariant 1).
  if (known && !(walked.lengthField & kUnstable)) {
    tables_.entries[static_cast<std::size_t>(code)] =
        Entry{static_cast<std::uint32_t>(state.fill), static_cast<std::uint8_t>(slow.firstPixel), 0,
              static_cast<std::uint16_t>(slow.length - 1)};
  }
  endPass(state, tables_, params_.pixelMask, code, slow.length, slow.firstPixel);
}

// Rows drawn, the history compacted; true when nothing more can be drawn.
bool FastDecode::drawAndMakeRoom() {
  history_.drawRows(state_.fill);
  if (history_.belowBottom()) return true;
  if (const std::size_t moved = history_.compactIfFull(state_.fill))
    historyMoved(state_, tables_.entries.data(), firstSlot_, moved);
  return false;
}

}  // namespace

DecodeResult decodeFast(LzwTables& tables, const Parameters& params, const RowSpan& rows, ImageDataSource& source,
                        PixelTarget& target, KeyPoller& keys) {
  tables.reset(params);
  return FastDecode(tables, params, rows, source, target, keys).run();
}

}  // namespace tesselor
