#pragma once
// BitReader: the image data as one unbroken stream of bits, taken byte by
// byte across the data sub-blocks, each byte from bit 0 to bit 7.
//
// blockCount counts the bytes taken from the current sub-block (its length
// byte not counted); when it reaches blockLimit (the sub-block's length + 1)
// the byte just taken is the next sub-block's length byte, and the byte after
// it is data. A length byte of 0 does not end the data: the byte after it is
// data, and no byte is taken as a length byte any more. A code straddling a
// length byte loses no bit.

#include <cstdint>

namespace tesselor {

class ImageDataSource;  // converter/image_data_source.h

class BitReader {
 public:
  BitReader(ImageDataSource& source, int firstBlockLength)
      : source_(source), blockLimit_(static_cast<std::int64_t>(firstBlockLength) + 1) {}

  // The next bit, 0 or 1; -1 when a byte was needed after the file's last byte.
  int readBit();
  // The next code of `codeWidth` bits, the first bit taken the least
  // significant; -1 when the file ended before its last bit.
  int readCode(int codeWidth);

 private:
  bool readByte(std::uint8_t& byte);

  ImageDataSource& source_;
  int bitPosition_ = 8;  // so that the first bit asked for fetches a byte
  std::uint8_t currentByte_ = 0;
  std::int64_t blockCount_ = 0;
  std::int64_t blockLimit_;
};

}  // namespace tesselor
