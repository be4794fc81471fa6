#include "converter/lzw_decoder.h"

#include <array>
#include <climits>
#include <cstring>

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

// A fast-path entry: the string of a slot as up to 8 of its last pixels
// (`chunk`, bytes from index lm1 & ~7 to lm1) and the slot holding the
// rest (`chain`, whose string has exactly lm1 & ~7 pixels, a whole number
// of full chunks). lm1 is the length - 1; kUnusable marks a slot whose
// string must be walked step by step through prefixTable and suffixTable.
//
// The fast path keeps its own prefixTable and suffixTable entries here too
// (`prefix`, `suffix`), for the slots it must walk step by step.
struct Entry {
  std::uint64_t chunk;
  std::uint16_t lm1;
  std::uint16_t chain;
  std::uint16_t prefix;
  std::uint8_t suffix;
  std::uint8_t first;  // the string's first pixel
};
static_assert(sizeof(Entry) == 16);
constexpr std::uint16_t kUnusable = 0x8000;

}  // namespace

struct LzwDecoder::Tables {
  std::array<std::uint16_t, kTableSlots> prefixTable{};
  std::array<std::uint8_t, kTableSlots> suffixTable{};
  std::array<std::uint8_t, kStackCapacity> pixelStack{};
  // The fast path's view of slots 0-4095.
  //
  // A usable entry's string equals the step-by-step walk of its slot and
  // stays equal until the next clear code: it is a root pixel (code <=
  // pixelMask), a slot below firstFree that is never filled (its walk is
  // always 0, 0), or a slot filled since the last clear code from a usable
  // prefix. Everything else is walked step by step: slots at or past
  // nextFree (left over from before a clear code, or never filled), slots
  // filled from such a slot, and hence any slot that points at itself.
  std::array<Entry, kLastSlot + 1> entries{};
  std::vector<std::uint8_t> unframed;
  std::vector<std::uint8_t> rowPixels;

  void reset(const Parameters& p) {
    prefixTable.fill(0);
    suffixTable.fill(0);
    for (int code = 0; code <= kLastSlot; ++code) {
      Entry& e = entries[static_cast<std::size_t>(code)];
      e = Entry{};
      if (code <= p.pixelMask) {
        e.chunk = static_cast<std::uint64_t>(code);
        e.first = static_cast<std::uint8_t>(code);
      } else if (code < p.firstFree) {
        e.lm1 = 1;  // prefix 0, suffix 0: the pixels 0, 0
      } else {
        e.lm1 = kUnusable;
      }
    }
  }

  // Pushes the string of `code` onto the pixel stack, last pixel first, as
  // the step-by-step walk does; sets firstPixel; returns the stack depth.
  // Walks prefixTable and suffixTable, or with `inEntries` the copies of
  // them in `entries`.
  template <bool inEntries>
  int walk(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask) {
    auto prefixOf = [&](int slot) -> int {
      if constexpr (inEntries) return slot <= kLastSlot ? entries[static_cast<std::size_t>(slot)].prefix : 0;
      return prefixTable[static_cast<std::size_t>(slot)];
    };
    auto suffixOf = [&](int slot) -> int {
      if constexpr (inEntries) return slot <= kLastSlot ? entries[static_cast<std::size_t>(slot)].suffix : 0;
      return suffixTable[static_cast<std::size_t>(slot)];
    };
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
      push(suffixOf(walked));
      walked = prefixOf(walked);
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
  screen_.setPixelRun(static_cast<int>(first), static_cast<int>(y), values.subspan(static_cast<std::size_t>(first - x)));
}

bool ScreenKeyPoller::keyPressed() { return !screen_.pollKey().empty(); }
bool ScreenKeyPoller::keyCanCome() { return screen_.keyCanCome(); }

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
  screen.pictureComplete();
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
      int depth = t.walk<false>(code, nextFree, oldCode, firstPixel, p.pixelMask);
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
// A string written into the row buffer takes at most this much room: its
// pixels, and up to 7 bytes of the last 8-byte chunk beyond them.
constexpr std::size_t kStringRoom = kStackCapacity + 16;

// The pixels decoded and not yet drawn: less than one row before a string
// is added; each whole row goes to the target in one run.
class RowWriter {
 public:
  RowWriter(PixelTarget& target, const Parameters& p, std::vector<std::uint8_t>& storage)
      : target_(target),
        left_(p.imageLeft),
        rowLength_(static_cast<std::size_t>(p.rowLength)),
        plotY_(p.imageTop),
        bottom_(target.bottom()) {
    storage.resize(rowLength_ + kStringRoom);
    pixels_ = storage.data();
  }

  std::uint8_t* pixels() const { return pixels_; }
  std::size_t rowLength() const { return rowLength_; }
  bool belowBottom() const { return plotY_ >= bottom_; }

  // Draws every whole row of the `fill` pixels; returns the pixels left.
  std::size_t drawRows(std::size_t fill) {
    std::size_t start = 0;
    while (fill - start >= rowLength_) {
      drawRow(start, rowLength_);
      start += rowLength_;
    }
    if (start != 0) std::memmove(pixels_, pixels_ + start, fill - start);
    return fill - start;
  }
  // Draws everything, the last row as far as it goes.
  void drawAll(std::size_t fill) {
    fill = drawRows(fill);
    if (fill != 0) drawRow(0, fill);
  }

 private:
  void drawRow(std::size_t start, std::size_t length) {
    if (plotY_ >= 0 && plotY_ < bottom_) target_.plotRun(left_, plotY_, {pixels_ + start, length});
    ++plotY_;
  }

  PixelTarget& target_;
  std::int64_t left_;
  std::size_t rowLength_;
  std::int64_t plotY_;
  std::int64_t bottom_;
  std::uint8_t* pixels_;
};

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

// Tops the bit buffer up to at least `width` bits, unframing more data when
// fewer than 8 bytes are left; `ok` false at the end of the data.
struct TopUp {
  Bits bits;
  bool ok;
};

[[gnu::noinline]] TopUp topUp(Bits b, unsigned width, Unframer& unframer, std::uint8_t* buffer) {
  if (b.end - b.next < 8) {
    const std::size_t left = static_cast<std::size_t>(b.end - b.next);
    std::memmove(buffer, b.next, left);
    b.next = buffer;
    b.end = buffer + left;
    b.end += unframer.fill(buffer + left, kUnframedSize - left);
  }
  if (b.end - b.next >= 8) {
    takeEightBytes(b);
    return {b, true};
  }
  while (b.count < width && b.next < b.end) {
    b.bits |= static_cast<std::uint64_t>(*b.next++) << b.count;
    b.count += 8;
  }
  return {b, b.count >= width};
}

// Writes the string of a usable entry at `to`, whole chunks from the last.
inline void copyString(const Entry* entries, unsigned code, unsigned lm1, std::uint8_t* to) {
  unsigned offset = lm1 & ~7u;
  std::memcpy(to + offset, &entries[code].chunk, 8);
  while (offset != 0) {
    code = entries[code].chain;
    offset -= 8;
    std::memcpy(to + offset, &entries[code].chunk, 8);
  }
}

struct Walked {
  std::size_t length;
  int firstPixel;
};

// A string through the step-by-step walk, written first pixel first.
[[gnu::noinline]] Walked walkedString(LzwDecoder::Tables& t, int code, std::int64_t nextFree, int oldCode,
                                      int firstPixel, int pixelMask, std::uint8_t* to);

}  // namespace

namespace {
Walked walkedString(LzwDecoder::Tables& t, int code, std::int64_t nextFree, int oldCode, int firstPixel,
                    int pixelMask, std::uint8_t* to) {
  const int depth = t.walk<true>(code, nextFree, oldCode, firstPixel, pixelMask);
  for (int i = 0; i < depth; ++i) to[i] = t.pixelStack[static_cast<std::size_t>(depth - 1 - i)];
  return {static_cast<std::size_t>(depth), firstPixel};
}
}  // namespace

namespace {

// What the fast loop carries from code to code.
struct LoopState {
  Bits b;
  std::size_t fill;  // pixels in the row buffer
  int nextFree;
  unsigned codeWidth;
  int widthLimit;
  int oldCode;
  int firstPixel;
};

struct LoopTables {
  Entry* entries;
  std::uint8_t* pixels;
  std::size_t rowLength;
  int pixelMask;
  int clearCode;
};

// The end of a pass for a pixel or table code once its string is out: the
// slot nextFree filled (prefix oldCode, suffix firstPixel), the width grown.
inline void addEntry(LoopState& s, Entry* const entries, const int pixelMask, int code) {
  if (s.nextFree <= kLastSlot) [[likely]] {
    Entry& filled = entries[s.nextFree];
    filled.prefix = static_cast<std::uint16_t>(s.oldCode);
    filled.suffix = static_cast<std::uint8_t>(s.firstPixel);
    if (s.nextFree > pixelMask) [[likely]] {
      // Roots stay single pixels whatever their slot holds.
      const Entry prefix = entries[s.oldCode];
      const unsigned used = (prefix.lm1 & 7u) + 1;
      const bool full = used == 8;
      filled.chunk = full ? static_cast<std::uint64_t>(s.firstPixel)
                          : prefix.chunk | (static_cast<std::uint64_t>(s.firstPixel) << (8 * (used & 7)));
      filled.chain = full ? static_cast<std::uint16_t>(s.oldCode) : prefix.chain;
      filled.lm1 = (prefix.lm1 & kUnusable) ? kUnusable : static_cast<std::uint16_t>(prefix.lm1 + 1);
      filled.first = prefix.first;
    }
    ++s.nextFree;
    if (s.nextFree >= s.widthLimit && s.codeWidth < kMaxCodeWidth) {
      ++s.codeWidth;
      s.widthLimit *= 2;
    }
  }
  s.oldCode = code;
}

// Decodes codes while they are plain ones: returns at a clear or end code, a
// slot that must be walked step by step, fewer than 8 unframed bytes left
// with too few bits, or once a whole row is decoded. No key is polled here:
// it runs only when no key can come.
[[gnu::noinline]] LoopState fastRun(LoopState s, const LoopTables& k) {
  // Local copies: stores of pixels could otherwise alias the tables' fields.
  Entry* const entries = k.entries;
  std::uint8_t* const pixels = k.pixels;
  const std::size_t rowLength = k.rowLength;
  const int pixelMask = k.pixelMask;
  const int clearCode = k.clearCode;
  while (s.fill < rowLength) {
    if (s.b.count < s.codeWidth) {
      if (s.b.end - s.b.next < 8) break;
      takeEightBytes(s.b);
    }
    const int code = static_cast<int>(s.b.bits & ((1u << s.codeWidth) - 1));
    if (static_cast<unsigned>(code - clearCode) <= 1) break;
    const bool known = code < s.nextFree;
    const int walkedCode = known ? code : s.oldCode;
    const Entry walked = entries[walkedCode];
    if (walked.lm1 & kUnusable) break;
    s.b.bits >>= s.codeWidth;
    s.b.count -= s.codeWidth;
    std::uint8_t* const to = pixels + s.fill;
    copyString(entries, static_cast<unsigned>(walkedCode), walked.lm1, to);
    std::size_t length = static_cast<std::size_t>(walked.lm1) + 1;
    if (!known) to[length++] = static_cast<std::uint8_t>(s.firstPixel);
    s.firstPixel = walked.first;
    s.fill += length;
    addEntry(s, entries, pixelMask, code);
  }
  return s;
}

}  // namespace

DecodeEnd LzwDecoder::decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                   KeyPoller& keys) {
  const Parameters p = parametersOf(info);
  Tables& t = *tables_;
  t.reset(p);
  RowWriter rows(target, p, t.rowPixels);
  if (rows.belowBottom()) return DecodeEnd::BelowTarget;

  Unframer unframer(source, p.firstBlockLength);
  t.unframed.resize(kUnframedSize);
  std::uint8_t* const unframed = t.unframed.data();
  const LoopTables k{t.entries.data(), rows.pixels(), rows.rowLength(), p.pixelMask, p.clearCode};
  LoopState s{{0, 0, unframed, unframed}, 0, p.firstFree, static_cast<unsigned>(p.initialWidth),
              1 << p.initialWidth, 0, 0};
  bool polling = keys.keyCanCome();
  DecodeEnd result = DecodeEnd::EndOfData;

  // Reads the next code; false at the end of the data.
  auto readCode = [&](int& code) {
    if (s.b.count < s.codeWidth) {
      const TopUp topped = topUp(s.b, s.codeWidth, unframer, unframed);
      s.b = topped.bits;
      if (!topped.ok) return false;
    }
    code = static_cast<int>(s.b.bits & ((1u << s.codeWidth) - 1));
    s.b.bits >>= s.codeWidth;
    s.b.count -= s.codeWidth;
    return true;
  };

  try {
    while (true) {
      if (!polling) {
        s = fastRun(s, k);
        if (s.fill >= k.rowLength) {
          s.fill = rows.drawRows(s.fill);
          if (rows.belowBottom()) {
            result = DecodeEnd::BelowTarget;
            break;
          }
        }
      }

      // One pass, whatever the code.
      int code = 0;
      if (!readCode(code)) break;
      if (static_cast<unsigned>(code - p.clearCode) > 1) {
        // A pixel or table code: its string, or past nextFree the previous
        // string plus its own first pixel.
        std::uint8_t* const to = k.pixels + s.fill;
        const bool known = code < s.nextFree;
        const int walkedCode = known ? code : s.oldCode;
        const Entry walked = k.entries[walkedCode];
        if (!(walked.lm1 & kUnusable)) {
          copyString(k.entries, static_cast<unsigned>(walkedCode), walked.lm1, to);
          std::size_t length = static_cast<std::size_t>(walked.lm1) + 1;
          if (!known) to[length++] = static_cast<std::uint8_t>(s.firstPixel);
          s.firstPixel = walked.first;
          s.fill += length;
        } else {
          // Step by step, through the pixel stack.
          const Walked slow = walkedString(t, code, s.nextFree, s.oldCode, s.firstPixel, p.pixelMask, to);
          s.firstPixel = slow.firstPixel;
          s.fill += slow.length;
        }
        addEntry(s, k.entries, p.pixelMask, code);
      } else if (code == p.clearCode) {
        // Slots filled since the last clear code are left over from now on.
        for (int slot = std::max(p.firstFree, p.pixelMask + 1); slot < s.nextFree; ++slot) {
          k.entries[slot].lm1 = kUnusable;
        }
        s.codeWidth = static_cast<unsigned>(p.initialWidth);
        s.widthLimit = 1 << s.codeWidth;
        s.nextFree = p.firstFree;
        // The code after it is drawn masked, not tested against the clear
        // or end code.
        if (!readCode(code)) break;
        s.oldCode = code;
        s.firstPixel = code & p.pixelMask;
        k.pixels[s.fill++] = static_cast<std::uint8_t>(s.firstPixel);
      }

      if (polling) {
        if (keys.keyPressed()) {
          result = DecodeEnd::KeyPressed;
          break;
        }
        polling = keys.keyCanCome();
      }
      if (code == p.endCode) {
        result = DecodeEnd::EndCode;
        break;
      }
      if (s.fill >= k.rowLength) {
        s.fill = rows.drawRows(s.fill);
        if (rows.belowBottom()) {
          result = DecodeEnd::BelowTarget;
          break;
        }
      }
    }
  } catch (...) {
    rows.drawAll(s.fill);
    throw;
  }
  rows.drawAll(s.fill);
  return result;
}

}  // namespace tesselor
