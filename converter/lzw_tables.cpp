/*
 * Turns the GIF header values into checked decode parameters and does the string-table work the
 * decode loops rest on. reset() must run before a decode reads the tables. After that, walk()
 * follows a code's prefix chain down to a root pixel and leaves the string on pixelStack for the
 * caller to pop. firstPixel carries over from walk to walk, because a code not yet in the table is
 * built from the previous string.
 */
#include "converter/lzw_tables.h"

#include <algorithm>

#include "converter/gif_reader.h"
#include "platform/numbered_error.h"

namespace tesselor {

Parameters parametersOf(const GifInfo& info) {
  // The upper limit of 11 keeps initialWidth within the 12 bits a code may have; both size limits
  // also keep the table lookups in range.
  if (info.minCodeSize < 1 || info.minCodeSize > 11 || info.bitsPerPixel < 1 || info.bitsPerPixel > 8 ||
      info.firstBlockLength < 0 || info.firstBlockLength > 255) {
    throw NumberedError(errorcode::SubscriptOutOfRange);
  }
  Parameters params{};
  params.clearCode = 1 << info.minCodeSize;
  params.endCode = params.clearCode + 1;
  params.firstFree = params.clearCode + 2;
  params.initialWidth = info.minCodeSize + 1;
  params.pixelMask = kPixelMasks[static_cast<std::size_t>(info.bitsPerPixel)];
  params.firstBlockLength = info.firstBlockLength;
  params.imageLeft = info.imageLeft;
  params.imageTop = info.imageTop;
  // imageRight is inclusive: columns 10 to 19 give 10 pixels. Widening before the subtraction
  // avoids int overflow.
  params.rowLength = std::max<std::int64_t>(1, static_cast<std::int64_t>(info.imageRight) - info.imageLeft + 1);
  return params;
}

bool endsDecodingQuietly(const NumberedError& error, std::int64_t plotRow, const RowSpan& rows) {
  return error.code() == errorcode::SubscriptOutOfRange && plotRow >= 0 &&
         (plotRow >= rows.firstUnread || plotRow >= rows.bottom);
}

void LzwTables::reset(const Parameters& params) {
  prefixTable.fill(0);
  suffixTable.fill(0);
  const int roots = params.pixelMask + 1;
  for (int code = 0; code < roots; ++code) {
    entries[static_cast<std::size_t>(code)] =
        Entry{static_cast<std::uint32_t>(code), static_cast<std::uint8_t>(code), 0, 0};
  }
  // Prefix 0, suffix 0: the pixels 0, 0.
  for (int code = roots; code < params.firstFree; ++code)
    entries[static_cast<std::size_t>(code)] = Entry{kZeroZero, 0, 0, 1};
  // With pixelMask 255 and firstFree 6, slots 6 to 255 are roots already, so marking starts at
  // 256.
  for (int code = std::max(roots, params.firstFree); code <= kLastSlot; ++code) {
    entries[static_cast<std::size_t>(code)] = Entry{0, 0, 0, kUnstable};
  }
  // The clear and end codes are never copied nor skipped by length: the
  // fast loop's stretches stop at them.
  entries[static_cast<std::size_t>(params.clearCode)].lengthField |= kNoCopy | kNoLength;
  entries[static_cast<std::size_t>(params.endCode)].lengthField |= kNoCopy | kNoLength;
}

int LzwTables::walk(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask) {
  int depth = 0;
  auto push = [&](int value) {
    if (depth == kStackCapacity) throw NumberedError(errorcode::SubscriptOutOfRange);
    pixelStack[static_cast<std::size_t>(depth++)] = static_cast<std::uint8_t>(value);
  };
  int walked = code;
  if (code >= nextFree) {
    // The previous string plus its own first pixel.
    walked = oldCode;
    // Pushed first, so popped last: after the string 5, 7 this yields 5, 7, 5.
    push(firstPixel);
  }
  // Corrupt data can link slots in a ring; the capacity check in push ends such a walk.
  while (walked > pixelMask) {
    push(suffixTable[static_cast<std::size_t>(walked)]);
    walked = prefixTable[static_cast<std::size_t>(walked)];
  }
  firstPixel = walked & pixelMask;
  push(firstPixel);
  return depth;
}

int LzwTables::walkLength(int code, std::int64_t nextFree, int oldCode, int& firstPixel, int pixelMask) const {
  int depth = 0;
  int walked = code;
  if (code >= nextFree) {
    walked = oldCode;
    depth = 1;
  }
  while (walked > pixelMask) {
    if (depth == kStackCapacity) throw NumberedError(errorcode::SubscriptOutOfRange);
    ++depth;
    walked = prefixTable[static_cast<std::size_t>(walked)];
  }
  // Stands for walk()'s push of the root pixel, so both fail at the same length.
  if (depth == kStackCapacity) throw NumberedError(errorcode::SubscriptOutOfRange);
  firstPixel = walked & pixelMask;
  return depth + 1;
}

}  // namespace tesselor
