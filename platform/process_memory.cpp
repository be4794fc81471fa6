#include "platform/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace tesselor {

void* mapZeroPages(std::size_t size) noexcept {
  // An anonymous private mapping reads as zeros; the system gives each page
  // its memory at the first write.
  void* const mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

void unmapZeroPages(void* block, std::size_t size) noexcept { ::munmap(block, size); }

void keepFreedMemory() noexcept {
  // The heap's top is given back only past 64 MB, more than a run takes.
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace tesselor
