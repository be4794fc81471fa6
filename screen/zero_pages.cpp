#include "screen/zero_pages.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tesselor {

ZeroPages::ZeroPages(std::size_t size) {
  if (size == 0) return;
  // An anonymous private mapping reads as zeros; the system gives each page
  // its memory at the first write.
  void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  bytes_ = static_cast<std::uint8_t*>(mapped);
  size_ = size;
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
  if (this != &other) {
    release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ZeroPages::~ZeroPages() { release(); }

void ZeroPages::release() noexcept {
  if (bytes_ != nullptr) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

}  // namespace tesselor
