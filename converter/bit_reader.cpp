#include "converter/bit_reader.h"

#include <array>

#include "converter/image_data_source.h"

namespace tesselor {
namespace {

// Slot k (1-8) = 2^(k-1): the mask of bit k of a data byte.
constexpr std::array<int, 9> kBitValues{0, 1, 2, 4, 8, 16, 32, 64, 128};
// Slot k (0-14) = 2^k: the weight of the k-th bit of a code.
constexpr std::array<int, 17> kPowersOfTwo{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 0, 0};

}  // namespace

bool BitReader::readByte(std::uint8_t& byte) {
  std::span<const std::uint8_t> available = source_.peek();
  if (available.empty()) return false;
  byte = available[0];
  source_.take(1);
  return true;
}

int BitReader::readBit() {
  ++bitPosition_;
  if (bitPosition_ == 9) {
    if (!readByte(currentByte_)) return -1;
    bitPosition_ = 1;
    ++blockCount_;
    if (blockCount_ == blockLimit_) {
      // The byte just read is the length byte of the next sub-block.
      blockLimit_ = static_cast<std::int64_t>(currentByte_) + 1;
      if (!readByte(currentByte_)) return -1;
      blockCount_ = 1;
    }
  }
  return (currentByte_ & kBitValues[static_cast<std::size_t>(bitPosition_)]) != 0 ? 1 : 0;
}

int BitReader::readCode(int codeWidth) {
  int code = 0;
  for (int i = 0; i < codeWidth; ++i) {
    const int bit = readBit();
    if (bit < 0) return -1;
    code += bit * kPowersOfTwo[static_cast<std::size_t>(i)];
  }
  return code;
}

}  // namespace tesselor
