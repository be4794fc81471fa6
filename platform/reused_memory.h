#pragma once
// ReusedMemory: a process that handles one large job after another (a
// batch's worker preparing picture after picture) keeps the memory it
// freed for the next job, instead of giving it back to the system and
// faulting it in afresh: one malloc arena for all its threads, large blocks
// from the heap rather than mappings of their own, and the freed top of the
// heap kept.

namespace tesselor {

// Called once, before the process's threads start.
void keepFreedMemoryForReuse();

}  // namespace tesselor
