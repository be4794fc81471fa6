#pragma once
// A file read strictly in sequence through a buffer, never a system call per
// byte. Reading past the end yields no bytes and raises nothing.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_system.h"

namespace tesselor {

class InputFile {
 public:
  explicit InputFile(std::unique_ptr<ByteSource> source, std::size_t bufferSize = 64 * 1024);

  // The next byte, 0-255, or -1 past the end of the file.
  int readByte() {
    if (position_ == filled_ && !refill()) return -1;
    return buffer_[position_++];
  }
  // The bytes buffered and not yet taken (refilled when empty); an empty span
  // only at the end of the file. take() consumes from its front.
  std::span<const std::uint8_t> peek() {
    if (position_ == filled_) refill();
    return {buffer_.get() + position_, filled_ - position_};
  }
  void take(std::size_t count) { position_ += count; }
  bool atEnd() { return position_ == filled_ && !refill(); }
  // With every buffered byte taken: moves past a hole in the file (zero
  // bytes not stored) and returns its length, else 0 (ByteSource::skipHole).
  std::uint64_t skipHole() { return position_ == filled_ && !ended_ ? source_->skipHole() : 0; }
  std::uint64_t size() const { return source_->size(); }

 private:
  bool refill();

  std::unique_ptr<ByteSource> source_;
  // Left uninitialised: only the bytes read in are ever taken.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace tesselor
