#include "converter/lzw_decoder.h"

#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>

#include "converter/bit_reader.h"
#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "platform/input_file.h"
#include "platform/numbered_error.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// The string tables have slots 0-4096; a 12-bit code addresses 0-4095, so
// slot 4095 is the last one ever filled. Once nextFree has passed it no entry
// is added and decoding goes on with 12-bit codes.
constexpr int kLastSlot = 4095;
constexpr int kTableSlots = 4097;
// The longest string the table can make has 4096 pixels (one per slot on an
// acyclic walk, plus the first pixel pushed for a code past nextFree). A walk
// that pushes more than this has met a slot pointing back into its own chain.
constexpr int kStackCapacity = 4097;
constexpr int kMaxCodeWidth = 12;

// Slot k (0-11) = 2^(k+2): widthLimit after a clear code = slot (initialWidth - 2).
constexpr std::array<std::int64_t, 13> kWidthLimits{4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 0};
// Slot k (1-8) = 2^k - 1: pixelMask = slot bitsPerPixel.
constexpr std::array<int, 9> kPixelMasks{0, 1, 3, 7, 15, 31, 63, 127, 255};

// What the decode loop needs of GifInfo, checked and widened.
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

Parameters parametersOf(const GifInfo& info) {
  if (info.minCodeSize < 1 || info.minCodeSize > 11 || info.bitsPerPixel < 1 || info.bitsPerPixel > 8 ||
      info.firstBlockLength < 0 || info.firstBlockLength > 255) {
    throw NumberedError(errorcode::SubscriptOutOfRange);
  }
  Parameters p{};
  p.clearCode = 1 << info.minCodeSize;
  p.endCode = p.clearCode + 1;
  p.firstFree = p.clearCode + 2;
  p.initialWidth = info.minCodeSize + 1;
  p.pixelMask = kPixelMasks[static_cast<std::size_t>(info.bitsPerPixel)];
  p.firstBlockLength = info.firstBlockLength;
  p.imageLeft = info.imageLeft;
  p.imageTop = info.imageTop;
  p.rowLength = std::max<std::int64_t>(1, static_cast<std::int64_t>(info.imageRight) - info.imageLeft + 1);
  return p;
}

// A fast-path entry: where a copy of the slot's string lies in the pixel
// history (`position`, `lm1` = length - 1) and its first pixel. kUnstable
// marks a slot whose string can change before the next clear code (its walk
// goes through a slot that will be filled again); kNoCopy one whose string
// has no copy in the history. Either must be walked step by step.
struct Entry {
  std::uint32_t position;
  std::uint8_t first;
  std::uint8_t unused;
  std::uint16_t lm1;
};
static_assert(sizeof(Entry) == 8);
constexpr std::uint16_t kUnstable = 0x8000;
constexpr std::uint16_t kNoCopy = 0x4000;
constexpr std::uint16_t kWalkStepByStep = kUnstable | kNoCopy;

// A table slot at or past nextFree: filled before the last clear code or
// never, so its entry is out of date and its walk can still change.
inline bool leftOver(int code, int nextFree, int pixelMask) { return code >= nextFree && code > pixelMask; }

// The pixel history starts with constant strings: every root pixel, then
// 0, 0 (the walk of a slot below firstFree that is never filled).
constexpr std::uint32_t kZeroZero = 256;
constexpr std::size_t kHistoryStart = 272;

}  // namespace

struct LzwDecoder::Tables {
  std::array<std::uint16_t, kTableSlots> prefixTable{};
  std::array<std::uint8_t, kTableSlots> suffixTable{};
  std::array<std::uint8_t, kStackCapacity> pixelStack{};
  // The fast path's view of slots 0-4095.
  //
  // A stable entry's walk cannot change until the next clear code: it is a
  // root pixel (code <= pixelMask), a slot below firstFree that is never
  // filled (its walk is always 0, 0), or a slot filled since the last clear
  // code from a stable prefix. Slots at or past nextFree (left over from
  // before a clear code, or never filled) are unstable whatever their entry
  // says (a clear code leaves the entries as they are), so are slots filled
  // from them, and hence any slot that points at itself.
  std::array<Entry, kLastSlot + 1> entries{};
  std::vector<std::uint8_t> unframed;
  // Left uninitialised: every byte is written before it is read, and pages
  // never touched cost nothing.
  std::unique_ptr<std::uint8_t[]> history;
  std::size_t historySize = 0;

  void reset(const Parameters& p) {
    prefixTable.fill(0);
    suffixTable.fill(0);
    const int roots = p.pixelMask + 1;
    for (int code = 0; code < roots; ++code) {
      entries[static_cast<std::size_t>(code)] =
          Entry{static_cast<std::uint32_t>(code), static_cast<std::uint8_t>(code), 0, 0};
    }
    // Prefix 0, suffix 0: the pixels 0, 0.
    for (int code = roots; code < p.firstFree; ++code)
      entries[static_cast<std::size_t>(code)] = Entry{kZeroZero, 0, 0, 1};
    for (int code = std::max(roots, p.firstFree); code <= kLastSlot; ++code) {
      entries[static_cast<std::size_t>(code)] = Entry{0, 0, 0, kUnstable};
    }
    // The clear and end codes are never copied: the fast loop stops at them.
    entries[static_cast<std::size_t>(p.clearCode)].lm1 |= kNoCopy;
    entries[static_cast<std::size_t>(p.endCode)].lm1 |= kNoCopy;
  }

  // Pushes the string of `code` onto the pixel stack, last pixel first, as
  // the step-by-step walk does; sets firstPixel; returns the stack depth.
  int walk(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask) {
    int depth = 0;
    auto push = [&](int value) {
      if (depth == kStackCapacity) throw NumberedError(errorcode::SubscriptOutOfRange);
      pixelStack[static_cast<std::size_t>(depth++)] = static_cast<std::uint8_t>(value);
    };
    int walked = code;
    if (code >= nextFree) {
      // The previous string plus its own first pixel.
      walked = oldCode;
      push(firstPixel);
    }
    while (walked > pixelMask) {
      push(suffixTable[static_cast<std::size_t>(walked)]);
      walked = prefixTable[static_cast<std::size_t>(walked)];
    }
    firstPixel = walked & pixelMask;
    push(firstPixel);
    return depth;
  }
};

// ---------------------------------------------------------------------------
// Sources, targets, keys.

std::span<const std::uint8_t> InputFileDataSource::peek() { return file_.peek(); }
void InputFileDataSource::take(std::size_t count) { file_.take(count); }

std::int64_t ScreenPixelTarget::bottom() const { return screen_.mode().height; }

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

bool ScreenKeyPoller::keyPressed() { return !screen_.pollKey().empty(); }
bool ScreenKeyPoller::keyCanCome() { return screen_.keyCanCome(); }
std::uint64_t ScreenKeyPoller::quietPolls() { return screen_.quietPolls(); }
void ScreenKeyPoller::skipQuietPolls(std::uint64_t count) { screen_.skipQuietPolls(count); }

// ---------------------------------------------------------------------------
// The stage.

LzwDecoder::LzwDecoder() : tables_(std::make_unique<Tables>()) {}
LzwDecoder::~LzwDecoder() = default;

void LzwDecoder::decodeImage(GifReader& reader, const GifInfo& info, const Options& options,
                             const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers) {
  InputFileDataSource source(reader.picture());
  decodeOntoScreen(source, info, options, picturePalette, screen, handlers);
}

DecodeEnd LzwDecoder::decodeOntoScreen(ImageDataSource& source, const GifInfo& info, const Options& options,
                                       const PicturePalette& picturePalette, ScreenServices& screen,
                                       ErrorHandlers& handlers) {
  handlers.switchGraphicsMode(options.displayMode);
  // The same box in every mode: in the 640 x 480 modes it covers only the
  // top left corner.
  screen.fillBox(0, 0, 319, 199, info.backgroundIndex);
  screen.loadPalette(picturePalette);
  ScreenPixelTarget target(screen);
  ScreenKeyPoller keys(screen);
  const DecodeEnd end = decodeStream(source, info, target, keys);
  screen.beep();
  screen.flush();  // the whole picture shows before the stages after it
  return end;
}

// ---------------------------------------------------------------------------
// The step-by-step decode loop.

DecodeEnd LzwDecoder::decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                      KeyPoller& keys) {
  const Parameters p = parametersOf(info);
  Tables& t = *tables_;
  t.reset(p);
  BitReader bits(source, p.firstBlockLength);

  std::int64_t nextFree = p.firstFree;
  int codeWidth = p.initialWidth;
  std::int64_t widthLimit = kWidthLimits[static_cast<std::size_t>(codeWidth - 2)];
  int oldCode = 0;
  int firstPixel = 0;
  std::int64_t plotX = p.imageLeft;
  std::int64_t plotY = p.imageTop;
  const std::int64_t imageRight = p.imageLeft + p.rowLength - 1;
  const std::int64_t bottom = target.bottom();
  auto plotPixel = [&](int value) {
    target.plot(plotX, plotY, static_cast<std::uint8_t>(value));
    ++plotX;
    if (plotX > imageRight) {
      plotX = p.imageLeft;
      ++plotY;
    }
  };

  while (true) {
    // Below the target's last row nothing more can be drawn.
    if (plotY >= bottom) return DecodeEnd::BelowTarget;
    int code = bits.readCode(codeWidth);
    if (code < 0) return DecodeEnd::EndOfData;
    if (code == p.endCode) {
      // Nothing to decode; the poll below still happens.
    } else if (code == p.clearCode) {
      codeWidth = p.initialWidth;
      widthLimit = kWidthLimits[static_cast<std::size_t>(p.initialWidth - 2)];
      nextFree = p.firstFree;
      // The code after a clear code is not tested against the clear or end
      // code: it is drawn, masked, and is the code of this pass.
      code = bits.readCode(codeWidth);
      if (code < 0) return DecodeEnd::EndOfData;
      oldCode = code;
      firstPixel = code & p.pixelMask;
      plotPixel(firstPixel);
    } else {
      const int inCode = code;
      int depth = t.walk(code, nextFree, oldCode, firstPixel, p.pixelMask);
      while (depth > 0) plotPixel(t.pixelStack[static_cast<std::size_t>(--depth)]);
      if (nextFree <= kLastSlot) {
        t.prefixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint16_t>(oldCode);
        t.suffixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint8_t>(firstPixel);
        ++nextFree;
      }
      oldCode = inCode;
      if (nextFree >= widthLimit && codeWidth < kMaxCodeWidth) {
        ++codeWidth;
        widthLimit *= 2;
      }
    }
    if (keys.keyPressed()) return DecodeEnd::KeyPressed;
    if (code == p.endCode) return DecodeEnd::EndCode;
  }
}

// ---------------------------------------------------------------------------
// The fast decode loop.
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

namespace {

// The image data bytes, unframed from the sub-blocks by the length-byte
// rule of BitReader: firstBlockLength data bytes, then a length byte L; a
// length byte of 0 makes every later byte data; any other is followed by L
// data bytes and the next length byte.
class Unframer {
 public:
  Unframer(ImageDataSource& source, int firstBlockLength) : source_(source), remaining_(firstBlockLength) {}

  // Puts up to `space` data bytes at `to`; returns how many, 0 only once the
  // file has ended.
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

constexpr std::size_t kUnframedSize = 64 * 1024;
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
struct Bits {
  std::uint64_t bits;
  unsigned count;
  const std::uint8_t* next;
  const std::uint8_t* end;
};

inline void takeEightBytes(Bits& b) {
  b.bits |= load64(b.next) << b.count;
  b.next += (63 - b.count) >> 3;
  b.count |= 56;
}

// Moves the unframed bytes not yet taken in to the front of `buffer` and
// unframes more behind them; false once the file has ended.
[[gnu::noinline]] bool refill(Bits& b, Unframer& unframer, std::uint8_t* buffer) {
  const std::size_t left = static_cast<std::size_t>(b.end - b.next);
  std::memmove(buffer, b.next, left);
  b.next = buffer;
  b.end = buffer + left;
  const std::size_t got = unframer.fill(buffer + left, kUnframedSize - left);
  b.end += got;
  return got != 0;
}

// Tops the bit buffer up to at least `width` bits from the unframed bytes
// left; false when they are too few.
[[gnu::noinline]] bool topUp(Bits& b, unsigned width) {
  if (b.end - b.next >= 8) {
    takeEightBytes(b);
    return true;
  }
  while (b.count < width && b.next < b.end) {
    b.bits |= static_cast<std::uint64_t>(*b.next++) << b.count;
    b.count += 8;
  }
  return b.count >= width;
}

// Copies `length` pixels from an earlier place of the history, 16 at a time
// (up to 15 more beyond them). The source ends at or before `to`; what the
// copy reads past its end is only ever written past the copy's end.
inline void copyPixels(std::uint8_t* to, const std::uint8_t* from, std::size_t length) {
  std::size_t done = 0;
  do {
    std::uint64_t words[2];
    std::memcpy(words, from + done, 16);
    std::memcpy(to + done, words, 16);
    done += 16;
  } while (done < length);
}

// While keys can come, rows go to the target in batches of about this many
// pixels.
constexpr std::size_t kDrawSoonPixels = 8192;

// The history of decoded pixels and the rows not yet drawn.
class History {
 public:
  History(PixelTarget& target, const Parameters& p, std::unique_ptr<std::uint8_t[]>& storage, std::size_t& storageSize)
      : target_(target),
        left_(p.imageLeft),
        rowLength_(static_cast<std::size_t>(p.rowLength)),
        plotY_(p.imageTop),
        bottom_(target.bottom()) {
    const std::size_t capacity = std::max<std::size_t>(std::size_t{1} << 20, 4 * rowLength_);
    keep_ = capacity / 4;
    if (storageSize < kHistoryStart + capacity + kStringRoom) {
      storageSize = kHistoryStart + capacity + kStringRoom;
      storage.reset(new std::uint8_t[storageSize]);
    }
    pixels_ = storage.get();
    for (std::size_t i = 0; i < 256; ++i) pixels_[i] = static_cast<std::uint8_t>(i);
    std::memset(pixels_ + kZeroZero, 0, kHistoryStart - kZeroZero);
    compactAt_ = kHistoryStart + capacity;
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

  // Draws every whole row up to `fill`.
  void drawRows(std::size_t fill) {
    while (fill - drawn_ >= rowLength_) {
      drawRow(rowLength_);
    }
  }
  // Draws everything up to `fill`, the last row as far as it goes.
  void drawAll(std::size_t fill) {
    drawRows(fill);
    if (fill != drawn_) drawRow(fill - drawn_);
  }

  // Moves the last pixels to the front when the history is full; returns
  // how far everything moved (0 when it did not).
  std::size_t compactIfFull(std::size_t fill) {
    if (fill < compactAt_) return 0;
    const std::size_t from = std::min(fill - keep_, drawn_);
    std::memmove(pixels_ + kHistoryStart, pixels_ + from, fill - from);
    const std::size_t moved = from - kHistoryStart;
    drawn_ -= moved;
    return moved;
  }

 private:
  void drawRow(std::size_t length) {
    if (plotY_ >= 0 && plotY_ < bottom_) target_.plotRun(left_, plotY_, {pixels_ + drawn_, length});
    ++plotY_;
    drawn_ += length;
  }

  PixelTarget& target_;
  std::int64_t left_;
  std::size_t rowLength_;
  std::int64_t plotY_;
  std::int64_t bottom_;
  std::uint8_t* pixels_;
  std::size_t keep_;
  std::size_t compactAt_;
  std::size_t drawn_;
};

// What the loop carries from code to code.
struct LoopState {
  Bits b;
  std::size_t fill;  // end of the history
  int nextFree;
  unsigned codeWidth;
  int widthLimit;
  int oldCode;
  int firstPixel;
  // The output of the previous code: where it began, and what a slot filled
  // from it gets as its length field: its length (= the slot's length - 1)
  // when it is the walk of oldCode, else kNoCopy.
  std::size_t previousStart;
  unsigned previousField;
};

// An entry as one word: position in bits 0-31, first in 32-39, lm1 and its
// marks in 48-63.
constexpr unsigned kFirstShift = 32;
constexpr unsigned kLengthShift = 48;
constexpr std::uint64_t kStepByStepBits = std::uint64_t{kWalkStepByStep} << kLengthShift;

inline std::uint64_t wordOf(const Entry& e) {
  std::uint64_t word;
  std::memcpy(&word, &e, 8);
  return word;
}
inline std::uint64_t makeWord(std::size_t position, unsigned lm1, unsigned first) {
  return static_cast<std::uint32_t>(position) | std::uint64_t{lm1} << kLengthShift |
         std::uint64_t{first} << kFirstShift;
}
inline void storeWord(Entry& e, std::uint64_t word) { std::memcpy(&e, &word, 8); }
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(Entry, position) == 0 && offsetof(Entry, first) == 4 && offsetof(Entry, lm1) == 6);

// The end of a pass for a pixel or table code whose string is out at
// s.fill with `length` pixels and first pixel `first`: slot nextFree filled
// (prefix oldCode, suffix `first`), the width grown.
inline void endPass(LoopState& s, LzwDecoder::Tables& t, int pixelMask, int code, std::size_t length, int first) {
  // The output is the walk of `code` for a code below nextFree; for the
  // slot being filled now when it adds to the previous output the same
  // pixel this string ends with (a root pixel's walk is itself alone).
  const bool known = code < s.nextFree;
  const bool isWalk = known || (code == s.nextFree && code > pixelMask && first == s.firstPixel);
  if (s.nextFree <= kLastSlot) [[likely]] {
    const auto slot = static_cast<std::size_t>(s.nextFree);
    t.prefixTable[slot] = static_cast<std::uint16_t>(s.oldCode);
    t.suffixTable[slot] = static_cast<std::uint8_t>(first);
    if (s.nextFree > pixelMask) [[likely]] {
      // Roots stay single pixels whatever their slot holds. The new slot's
      // string is the previous output and this string's first pixel.
      const unsigned unstable = leftOver(s.oldCode, s.nextFree, pixelMask)
                                    ? kUnstable
                                    : t.entries[static_cast<std::size_t>(s.oldCode)].lm1 & kUnstable;
      storeWord(t.entries[slot],
                makeWord(s.previousStart, s.previousField | unstable, static_cast<unsigned>(s.firstPixel)));
    }
    ++s.nextFree;
    if (s.nextFree >= s.widthLimit && s.codeWidth < kMaxCodeWidth) {
      ++s.codeWidth;
      s.widthLimit *= 2;
    }
  }
  s.previousStart = s.fill;
  s.previousField = isWalk ? static_cast<unsigned>(length) : kNoCopy;
  s.fill += length;
  s.firstPixel = first;
  s.oldCode = code;
}

// A stretch of codes `width` bits wide, each filling slot nextFree, from a
// nextFree above pixelMask up to `stretchEnd` (at most 4096): returns there,
// at a clear or end code, at a slot that must be walked step by step, or
// once the history reaches `limit`. The unframed bytes must hold all the
// stretch's bits and 8 bytes more. No key is polled here: it runs only when
// no key can come, or for codes whose polls are certain to find none.
template <unsigned width>
[[gnu::noinline]] void fillingStretch(LoopState& state, LzwDecoder::Tables& t, std::uint8_t* const pixels,
                                      const std::size_t limit, const int stretchEnd) {
  constexpr std::uint64_t kCodeMask = (std::uint64_t{1} << width) - 1;
  constexpr std::uint64_t kFirstBits = std::uint64_t{0xFF} << kFirstShift;
  constexpr std::uint64_t kLengthAndFirstBits = kFirstBits | std::uint64_t{0xFFFF} << kLengthShift;
  // Everything in locals, so that it can stay in registers.
  std::uint64_t bits = state.b.bits;
  unsigned count = state.b.count;
  const std::uint8_t* next = state.b.next;
  std::size_t fill = state.fill;
  auto nextFree = static_cast<std::size_t>(state.nextFree);
  auto oldCode = static_cast<std::size_t>(state.oldCode);
  // What slot nextFree gets: the previous output's place and length field,
  // oldCode's unstable mark, firstPixel (the previous output's first pixel).
  const unsigned unstable = oldCode >= nextFree ? kUnstable : t.entries[oldCode].lm1 & kUnstable;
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
      const std::uint64_t walked = wordOf(t.entries[code]);
      if (walked & kStepByStepBits) break;
      bits >>= width;
      count -= width;
      const std::size_t length = static_cast<std::size_t>(walked >> kLengthShift) + 1;  // no marks
      copyPixels(to, pixels + static_cast<std::uint32_t>(walked), length);
      t.prefixTable[nextFree] = static_cast<std::uint16_t>(oldCode);
      t.suffixTable[nextFree] = t.entries[code].first;
      storeWord(t.entries[nextFree], filledWord);
      ++nextFree;
      // A string taken out of a stable slot is that slot's walk: the slot
      // filled next gets its first pixel and its length (lm1 + 1).
      filledWord = ((walked & kLengthAndFirstBits) + (std::uint64_t{1} << kLengthShift)) | fill;
      fill += length;
      oldCode = code;
    } else {
      // The previous string plus its own first pixel.
      const std::uint64_t walked = wordOf(t.entries[oldCode]);
      if ((walked & kStepByStepBits) || oldCode >= nextFree) break;
      bits >>= width;
      count -= width;
      std::size_t length = (static_cast<std::size_t>(walked >> kLengthShift) & 0xFFFF) + 1;
      copyPixels(to, pixels + static_cast<std::uint32_t>(walked), length);
      to[length++] = static_cast<std::uint8_t>(filledWord >> kFirstShift);
      t.prefixTable[nextFree] = static_cast<std::uint16_t>(oldCode);
      t.suffixTable[nextFree] = static_cast<std::uint8_t>(walked >> kFirstShift);
      storeWord(t.entries[nextFree], filledWord);
      // It is the walk of the slot filled now when that slot's first pixel
      // is the first pixel it adds; a code past nextFree names a slot left
      // over from before, unstable.
      const bool isWalk = code == nextFree && ((walked ^ filledWord) & kFirstBits) == 0;
      const unsigned field = (isWalk ? static_cast<unsigned>(length) : kNoCopy) | (code == nextFree ? 0 : kUnstable);
      ++nextFree;
      filledWord = fill | std::uint64_t{field} << kLengthShift | (walked & kFirstBits);
      fill += length;
      oldCode = code;
    }
  }

  state.b.bits = bits;
  state.b.count = count;
  state.b.next = next;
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
[[gnu::noinline]] std::int64_t fullTableStretch(LoopState& state, LzwDecoder::Tables& t, std::uint8_t* const pixels,
                                                const std::size_t limit, const std::int64_t codes) {
  std::uint64_t bits = state.b.bits;
  unsigned count = state.b.count;
  const std::uint8_t* next = state.b.next;
  std::size_t fill = state.fill;
  std::size_t previousStart = state.previousStart;
  std::size_t previousLength = 0;
  int code = state.oldCode;
  unsigned first = static_cast<unsigned>(state.firstPixel);
  const Entry* const entries = t.entries.data();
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
    previousStart = fill;
    fill += previousLength;
  }
  if (done > 0) {
    state.b.bits = bits;
    state.b.count = count;
    state.b.next = next;
    state.fill = fill;
    state.oldCode = code;
    state.firstPixel = static_cast<int>(first);
    state.previousStart = previousStart;
    state.previousField = static_cast<unsigned>(previousLength);
  }
  return done;
}

using FillingStretch = void (*)(LoopState&, LzwDecoder::Tables&, std::uint8_t*, std::size_t, int);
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
std::int64_t fastRun(LoopState& s, LzwDecoder::Tables& t, std::uint8_t* const pixels, const std::size_t limit,
                     const int pixelMask, const std::int64_t maxCodes) {
  std::int64_t done = 0;
  while (done < maxCodes && s.fill < limit && s.nextFree > pixelMask) {
    // Codes whose refills all find 8 unframed bytes: before the k-th code at
    // most 12 (k - 1) bits have been used, and the bytes taken in cover them
    // and fewer than 12 bits more.
    std::int64_t codes = (8 * static_cast<std::int64_t>(s.b.end - s.b.next) - 80) / 12;
    if (codes <= 0) break;
    codes = std::min(codes, maxCodes - done);
    if (s.nextFree > kLastSlot) {
      const std::int64_t full = fullTableStretch(s, t, pixels, limit, codes);
      done += full;
      if (full < codes) break;
      continue;
    }
    // The width grows right after the fill that makes nextFree reach
    // widthLimit (at once after a clear code with minCodeSize 1).
    int stretchEnd = s.codeWidth < kMaxCodeWidth ? std::max(s.widthLimit, s.nextFree + 1) : kLastSlot + 1;
    stretchEnd = static_cast<int>(std::min<std::int64_t>(stretchEnd, s.nextFree + codes));
    const int before = s.nextFree;
    kFillingStretches[s.codeWidth](s, t, pixels, limit, stretchEnd);
    // Every code of a filling stretch fills one slot.
    done += s.nextFree - before;
    if (s.nextFree != before && s.nextFree >= s.widthLimit && s.codeWidth < kMaxCodeWidth) {
      ++s.codeWidth;
      s.widthLimit *= 2;
    }
    if (s.nextFree < stretchEnd) break;
  }
  return done;
}

struct Walked {
  std::size_t length;
  int firstPixel;
};

// A string through the step-by-step walk, written first pixel first.
[[gnu::noinline]] Walked walkedString(LzwDecoder::Tables& t, int code, std::int64_t nextFree, int oldCode,
                                      int firstPixel, int pixelMask, std::uint8_t* to) {
  const int depth = t.walk(code, nextFree, oldCode, firstPixel, pixelMask);
  for (int i = 0; i < depth; ++i) to[i] = t.pixelStack[static_cast<std::size_t>(depth - 1 - i)];
  return {static_cast<std::size_t>(depth), firstPixel};
}

// After the history moved everything `moved` places towards its start.
void historyMoved(LoopState& s, Entry* entries, int firstSlot, std::size_t moved) {
  s.fill -= moved;
  if (s.previousStart >= kHistoryStart + moved) {
    s.previousStart -= moved;
  } else {
    s.previousField = kNoCopy;
  }
  for (int slot = firstSlot; slot < s.nextFree && slot <= kLastSlot; ++slot) {
    Entry& e = entries[slot];
    if (e.position >= kHistoryStart + moved) {
      e.position -= static_cast<std::uint32_t>(moved);
    } else {
      e.lm1 |= kNoCopy;
    }
  }
}

}  // namespace

DecodeEnd LzwDecoder::decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys) {
  const Parameters p = parametersOf(info);
  Tables& t = *tables_;
  t.reset(p);
  History history(target, p, t.history, t.historySize);
  if (history.belowBottom()) return DecodeEnd::BelowTarget;

  Unframer unframer(source, p.firstBlockLength);
  t.unframed.resize(kUnframedSize);
  std::uint8_t* const unframed = t.unframed.data();
  std::uint8_t* const pixels = history.pixels();
  const int firstSlot = std::max(p.firstFree, p.pixelMask + 1);
  // Before the first code: oldCode 0, firstPixel 0, and no output.
  LoopState s{{0, 0, unframed, unframed},
              kHistoryStart,
              p.firstFree,
              static_cast<unsigned>(p.initialWidth),
              1 << p.initialWidth,
              0,
              0,
              kHistoryStart,
              kNoCopy};
  bool polling = keys.keyCanCome();
  bool moreData = true;
  DecodeEnd result = DecodeEnd::EndOfData;

  // Reads the next code; false at the end of the data.
  auto readCode = [&](int& code) {
    if (s.b.count < s.codeWidth) {
      if (moreData && s.b.end - s.b.next < 8) moreData = refill(s.b, unframer, unframed);
      if (!topUp(s.b, s.codeWidth)) return false;
    }
    code = static_cast<int>(s.b.bits & ((1u << s.codeWidth) - 1));
    s.b.bits >>= s.codeWidth;
    s.b.count -= s.codeWidth;
    return true;
  };
  // Rows drawn, the history compacted; true when nothing more can be drawn.
  auto drawAndMakeRoom = [&] {
    history.drawRows(s.fill);
    if (history.belowBottom()) return true;
    if (const std::size_t moved = history.compactIfFull(s.fill)) historyMoved(s, t.entries.data(), firstSlot, moved);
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
    if (keys.keyPressed()) return true;
    polling = keys.keyCanCome();
    return false;
  };

  try {
    while (true) {
      // Without polls as long as no poll could find a key: when none can
      // come, or for the polls the key source knows to be quiet.
      if (polling && quietLeft == 0) {
        reportQuiet();
        quietLeft = keys.quietPolls();
      }
      if (!polling || quietLeft != 0) {
        if (moreData && s.b.end - s.b.next < kRefillBelow) moreData = refill(s.b, unframer, unframed);
        const std::int64_t most =
            polling ? static_cast<std::int64_t>(std::min<std::uint64_t>(quietLeft, INT64_MAX)) : INT64_MAX;
        const auto done = static_cast<std::uint64_t>(fastRun(s, t, pixels, history.limit(polling), p.pixelMask, most));
        if (polling) {
          quietLeft -= done;
          unreported += done;
        }
        if (s.fill >= history.limit(polling) && drawAndMakeRoom()) {
          result = DecodeEnd::BelowTarget;
          break;
        }
      }

      // One pass, whatever the code.
      int code = 0;
      if (!readCode(code)) break;
      if (static_cast<unsigned>(code - p.clearCode) > 1) {
        // A pixel or table code: its string, or past nextFree the previous
        // string plus its own first pixel.
        std::uint8_t* const to = pixels + s.fill;
        const bool known = code < s.nextFree;
        const Entry walked = t.entries[static_cast<std::size_t>(known ? code : s.oldCode)];
        if (!(walked.lm1 & kWalkStepByStep) && (known || !leftOver(s.oldCode, s.nextFree, p.pixelMask))) {
          std::size_t length = static_cast<std::size_t>(walked.lm1) + 1;
          copyPixels(to, pixels + walked.position, length);
          if (!known) to[length++] = static_cast<std::uint8_t>(s.firstPixel);
          endPass(s, t, p.pixelMask, code, length, walked.first);
        } else {
          // Step by step, through the pixel stack.
          const Walked slow = walkedString(t, code, s.nextFree, s.oldCode, s.firstPixel, p.pixelMask, to);
          endPass(s, t, p.pixelMask, code, slow.length, slow.firstPixel);
        }
      } else if (code == p.clearCode) {
        // The slots filled since the last clear code are left over from now
        // on: at or past nextFree, they count as unstable.
        s.codeWidth = static_cast<unsigned>(p.initialWidth);
        s.widthLimit = 1 << s.codeWidth;
        s.nextFree = p.firstFree;
        // The code after it is drawn masked, not tested against the clear
        // or end code.
        if (!readCode(code)) break;
        s.oldCode = code;
        s.firstPixel = code & p.pixelMask;
        s.previousStart = s.fill;
        s.previousField = code <= p.pixelMask ? 1 : kNoCopy;
        pixels[s.fill++] = static_cast<std::uint8_t>(s.firstPixel);
      }

      if (polling && poll()) {
        result = DecodeEnd::KeyPressed;
        break;
      }
      if (code == p.endCode) {
        result = DecodeEnd::EndCode;
        break;
      }
      if (s.fill >= history.limit(polling) && drawAndMakeRoom()) {
        result = DecodeEnd::BelowTarget;
        break;
      }
    }
  } catch (...) {
    history.drawAll(s.fill);
    reportQuiet();
    throw;
  }
  history.drawAll(s.fill);
  reportQuiet();
  return result;
}

}  // namespace tesselor
