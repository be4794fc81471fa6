#pragma once
// A file written through a buffer, never a system call per byte. Every write
// and the close are checked: a failure raises the numbered error of its cause
// at that moment. Bytes go out exactly as given.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/file_system.h"

namespace tesselor {

class OutputFile {
 public:
  explicit OutputFile(std::unique_ptr<ByteSink> sink, std::size_t bufferSize = 64 * 1024);
  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = default;
  // Closes a file still open; a failure then can no longer be reported.
  ~OutputFile();

  void writeByte(std::uint8_t byte) {
    if (used_ == capacity_) flush();
    buffer_[used_++] = byte;
  }
  void write(std::span<const std::uint8_t> bytes);
  // Room for `count` bytes (fewer than the buffer holds) in the buffer
  // itself, for a caller that makes its bytes in place instead of copying
  // them in: flushes first exactly where write() of `count` bytes would.
  // Nothing counts as written until committed.
  std::uint8_t* reserve(std::size_t count) {
    if (used_ + count > capacity_) flush();
    return buffer_.get() + used_;
  }
  // The first `count` bytes at reserve()'s place, at most as many as were
  // reserved, are written.
  void commit(std::size_t count) { used_ += count; }
  std::size_t capacity() const { return capacity_; }
  // Little-endian 16-bit value, low byte first.
  void writeWord(std::uint16_t value) {
    writeByte(static_cast<std::uint8_t>(value & 0xFF));
    writeByte(static_cast<std::uint8_t>(value >> 8));
  }
  void flush();
  void close();

 private:
  std::unique_ptr<ByteSink> sink_;
  // Left uninitialised: only the bytes written are ever read.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace tesselor
