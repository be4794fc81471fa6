#pragma once
// Who made a temporary file or folder, as a later run can check it: the
// boot, the process-number namespace, the process number and that
// process's start time. A leftover is taken for stale only when that is
// proved; anything /proc does not tell leaves it alone.

#include <string>

namespace tesselor {

struct ProcessOwner {
  std::string boot;          // the boot's id, 32 hex digits
  std::string pidNamespace;  // the process-number namespace's inode
  std::string processId;
  std::string startTime;  // clock ticks after boot
};

// This process; the parts /proc does not tell are empty.
ProcessOwner thisProcess();

// True only when `owner` is proved to run no more: this boot and this
// namespace (so its number means the same process here), not this process,
// and no live process of that number that started at that time (one ended
// but not yet reaped runs no more).
bool provedGone(const ProcessOwner& owner);

}  // namespace tesselor
