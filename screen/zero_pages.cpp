/*
 * Owns one mapping of zero pages, with optional room on either side of the visible block. Moves
 * hand the mapping over and leave the source empty, so each mapping is released once.
 */
#include "screen/zero_pages.h"

#include <cstdint>
#include <new>
#include <utility>

#include "platform/process_memory.h"

namespace tesselor {

ZeroPages::ZeroPages(std::size_t size) : ZeroPages(size, 0, 0) {}

ZeroPages::ZeroPages(std::size_t size, std::size_t before, std::size_t after) {
  // Size 0 maps nothing, even when room before or after is asked for, and data() stays null.
  if (size == 0) return;
  // The first test keeps the subtraction in the second from wrapping, so the sum below cannot
  // overflow.
  if (before > SIZE_MAX - size || after > SIZE_MAX - size - before) throw std::bad_alloc();
  const std::size_t total = before + size + after;
  void* const mapped = mapZeroPages(total);
  if (mapped == nullptr) throw std::bad_alloc();
  bytes_ = static_cast<std::uint8_t*>(mapped) + before;
  size_ = size;
  before_ = before;
  mapped_ = total;
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      before_(std::exchange(other.before_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    before_ = std::exchange(other.before_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

ZeroPages::~ZeroPages() { release(); }

void ZeroPages::release() noexcept {
  // The mapping begins before_ bytes ahead of bytes_, and unmapping needs that start and the full
  // length.
  if (bytes_ != nullptr) unmapZeroPages(bytes_ - before_, mapped_);
  bytes_ = nullptr;
  size_ = 0;
  before_ = 0;
  mapped_ = 0;
}

}  // namespace tesselor
