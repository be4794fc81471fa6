#pragma once
// The fast decode loop's bit buffer: up to 64 bits of codes in a register,
// topped up eight bytes at a time from a buffer of unframed image data bytes
// (Unframer), which is refilled once it runs low. Internal to the decoder.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "converter/lzw_unframer.h"

namespace tesselor {

// Small: every page of it is written, and a run pays for each page it
// touches; a refill costs little next to that.
inline constexpr std::size_t kUnframedSize = 16 * 1024;
// The unframed bytes are topped up once fewer than this are left.
inline constexpr std::ptrdiff_t kRefillBelow = 64;

inline std::uint64_t load64(const std::uint8_t* from) {
  std::uint64_t value;
  std::memcpy(&value, from, 8);
  return value;  // little-endian host
}

// Bits taken in and not yet used, least significant first, and the unframed
// bytes not yet taken in. Bits above `count` may hold the bits of the bytes
// that follow (they are the same when those are taken in). Once the file has
// ended, zero bytes follow its last data byte (what a read past the end
// yields), as many as the buffer holds.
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

// Codes of up to 12 bits that can be taken with eight bytes at hand for every
// top-up: before the k-th code at most 12 (k - 1) bits have been used, and the
// bytes taken in cover them and fewer than 12 bits more.
inline std::int64_t codesAtHand(const BitBuffer& bits, const std::uint8_t* buffer) {
  return (8 * dataBytesLeft(bits, buffer) - 80) / 12;
}

// True once a bit past the file's last data byte has been used.
inline bool pastEnd(const BitBuffer& bits, const std::uint8_t* buffer) {
  if (bits.dataBytes == UINT64_MAX) return false;
  const auto bitsUsed = 8 * (bits.bufferOffset + static_cast<std::uint64_t>(bits.next - buffer)) - bits.count;
  return bitsUsed > 8 * bits.dataBytes;
}

// Moves the unframed bytes not yet taken in to the front of `buffer` (of
// kUnframedSize bytes) and unframes more behind them; once the file has
// ended, fills the rest with zero bytes.
[[gnu::noinline]] inline void refill(BitBuffer& bits, Unframer& unframer, std::uint8_t* buffer) {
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

// Refills when fewer than kRefillBelow unframed bytes are left: enough for
// the stretches that follow (codesAtHand says how many codes).
inline void refillIfLow(BitBuffer& bits, Unframer& unframer, std::uint8_t* buffer) {
  if (bits.end - bits.next < kRefillBelow) refill(bits, unframer, buffer);
}

// Tops the bit buffer up to at least `width` bits from the unframed bytes
// left (a refill leaves at least 8 of them).
[[gnu::noinline]] inline void topUp(BitBuffer& bits, unsigned width) {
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

// The next code of `width` bits (past the end of the file, of zero bits).
inline int takeCode(BitBuffer& bits, Unframer& unframer, std::uint8_t* buffer, unsigned width) {
  if (bits.count < width) {
    if (bits.end - bits.next < 8) refill(bits, unframer, buffer);
    topUp(bits, width);
  }
  const auto code = static_cast<int>(bits.word & ((1u << width) - 1));
  bits.word >>= width;
  bits.count -= width;
  return code;
}

// Puts the code just taken back into the bit buffer.
inline void untake(BitBuffer& bits, int code, unsigned width) {
  bits.word = bits.word << width | static_cast<std::uint64_t>(code);
  bits.count += width;
}

}  // namespace tesselor
