#pragma once
// Unframer: the image data bytes as one run, the sub-blocks' length bytes
// taken out, for the fast decode loop (the step-by-step loop reads the same
// bytes through BitReader, one bit at a time). Internal to the decoder.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "converter/image_data_source.h"

namespace tesselor {

// The length-byte rule of BitReader: firstBlockLength data bytes, then a
// length byte L; a length byte of 0 makes every later byte data; any other is
// followed by L data bytes and the next length byte.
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

}  // namespace tesselor
