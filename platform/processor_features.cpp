#include "platform/processor_features.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// glibc has the processor's features from its own start-up; the compiler's
// __builtin_cpu_supports would ask the processor again in a constructor that
// runs on every start, and CPUID is slow under a hypervisor (about 60 us a
// run here). The header is C: its functions return _Bool, which clang's C++
// does not know and GCC's takes as bool.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define TESSELOR_GLIBC_CPU_FEATURES 1
#else
#define TESSELOR_GLIBC_CPU_FEATURES 0
#endif

namespace tesselor {

bool processorHasByteShuffles() noexcept {
#if TESSELOR_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(SSSE3);
#elif defined(__x86_64__)
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
#else
  return false;
#endif
}

}  // namespace tesselor
