#pragma once
// What the processor offers beyond the instructions every build may use.

namespace tesselor {

// x86-64 with SSSE3 (the byte shuffles): as the C library found the
// processor at the program's start, without asking it again. False on every
// other processor.
bool processorHasByteShuffles() noexcept;

}  // namespace tesselor
