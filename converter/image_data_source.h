#pragma once
// ImageDataSource: the picture file from the first image data byte on, as the
// decoder reads it (in pieces, without copying), with the two sources the
// program and the tests use.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/input_file.h"

namespace tesselor {

class ImageDataSource {
 public:
  virtual ~ImageDataSource() = default;
  // The bytes available and not yet taken; empty only at the end of the file.
  virtual std::span<const std::uint8_t> peek() = 0;
  // Consumes `count` bytes from the front of what peek() gave.
  virtual void take(std::size_t count) = 0;
};

// The rest of an open picture file.
class InputFileDataSource : public ImageDataSource {
 public:
  explicit InputFileDataSource(InputFile& file) : file_(file) {}
  std::span<const std::uint8_t> peek() override { return file_.peek(); }
  void take(std::size_t count) override { file_.take(count); }

 private:
  InputFile& file_;
};

// Bytes in memory, handed out at most `piece` bytes at a time.
class MemoryDataSource : public ImageDataSource {
 public:
  explicit MemoryDataSource(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}
  std::span<const std::uint8_t> peek() override {
    return bytes_.subspan(position_, std::min(piece_, bytes_.size() - position_));
  }
  void take(std::size_t count) override { position_ += count; }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

}  // namespace tesselor
