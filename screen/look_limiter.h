#pragma once
// How often a key source with nothing buffered looks at its descriptor: on
// every 256th empty poll at most, and then only when 2 ms have passed since
// the last look. A poll per decoded code then costs a counter, and the polls
// between two looks are known in advance to find nothing.

#include <chrono>
#include <cstdint>

namespace tesselor {

class LookLimiter {
 public:
  // Counts one empty poll; true when it is to look at the descriptor.
  bool lookNow() {
    if (emptyPolls_++ % kPollsPerLook != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < kLookInterval) return false;
    lastLook_ = now;
    return true;
  }
  // The empty polls certain not to look, before the next one that may.
  std::uint64_t quietPolls() const {
    const unsigned sinceLook = emptyPolls_ % kPollsPerLook;
    return sinceLook == 0 ? 0 : kPollsPerLook - sinceLook;
  }
  // Counts `count` empty polls (at most quietPolls()) as made.
  void skip(std::uint64_t count) { emptyPolls_ += static_cast<unsigned>(count); }

 private:
  static constexpr unsigned kPollsPerLook = 256;
  static constexpr auto kLookInterval = std::chrono::milliseconds(2);

  unsigned emptyPolls_ = 0;
  std::chrono::steady_clock::time_point lastLook_{};
};

}  // namespace tesselor
