#pragma once
// ZeroPages: a block of bytes that starts as all zeros, taken from the system
// as fresh pages. Nothing is written to clear it, and a page costs nothing (no
// page fault, no resident memory) until it is first written: a screen whose
// picture covers only part of it, or a mode shown for a moment, touches only
// the pages that are drawn on.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselor {

class ZeroPages {
 public:
  ZeroPages() = default;
  // `size` zero bytes (none for 0); std::bad_alloc when the system has no room.
  explicit ZeroPages(std::size_t size);
  // The same with `before` zero bytes ahead of data() and `after` past end():
  // room for a writer that runs over either end of the block, no part of
  // size(), bytes(), begin() or end().
  ZeroPages(std::size_t size, std::size_t before, std::size_t after);
  ZeroPages(ZeroPages&& other) noexcept;
  ZeroPages& operator=(ZeroPages&& other) noexcept;
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  ~ZeroPages();

  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }
  std::uint8_t* begin() { return bytes_; }
  std::uint8_t* end() { return bytes_ + size_; }
  std::uint8_t& operator[](std::size_t index) { return bytes_[index]; }
  const std::uint8_t& operator[](std::size_t index) const { return bytes_[index]; }
  std::span<const std::uint8_t> bytes() const { return {bytes_, size_}; }

 private:
  void release() noexcept;

  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t before_ = 0;  // the room ahead of bytes_
  std::size_t mapped_ = 0;  // the whole mapping, from bytes_ - before_
};

}  // namespace tesselor
