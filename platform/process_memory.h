#pragma once
// How the process takes memory from the system, where the ordinary heap
// would cost more: blocks of fresh zero pages, and a heap that keeps what is
// freed for the allocations after it.

#include <cstddef>

namespace tesselor {

// `size` bytes (more than 0) of fresh pages that read as zeros, costing
// nothing (no page fault, no resident memory) until first written; nothing
// is written to clear them. Null when the system has no room.
void* mapZeroPages(std::size_t size) noexcept;
// Gives back a block mapZeroPages made, with the size it was made with.
void unmapZeroPages(void* block, std::size_t size) noexcept;

// From now on memory freed stays in the process for the next allocations
// instead of going back to the system piece by piece: pages already touched
// serve again, and the process ends without shrinking its heap step by step.
void keepFreedMemory() noexcept;

}  // namespace tesselor
