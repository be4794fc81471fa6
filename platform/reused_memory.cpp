#include "platform/reused_memory.h"

#include <malloc.h>

namespace tesselor {

void keepFreedMemoryForReuse() {
  // Each setting that the C library refuses leaves its default: the job
  // runs the same, only with more page faults.
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest glibc takes
  ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  // No M_TOP_PAD: growing the heap ahead of need takes address space that a
  // process near its limit (ulimit -v) needs for its thread stacks.
}

}  // namespace tesselor
