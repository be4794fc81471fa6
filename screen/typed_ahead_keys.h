#pragma once
// Keys typed ahead: the bytes of a non-terminal standard input (or of a
// script in tests), taken in order by whichever read comes next.
//
// For key polling each byte is one key, except that byte 10, byte 13 and the
// pair 13 10 each count as one ENTER (character 13). For line input a line
// ends at 10, 13 or 13 10, its bytes taken as they are; a last line without a
// line end still counts, and at most its first kLongestInputLine bytes are
// kept (the rest up to the line end is dropped). When the bytes are used up
// a poll finds no key, and a read that would wait for ever raises error 62.

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/key_source.h"
#include "screen/look_limiter.h"

namespace tesselor {

class TypedAheadKeys : public KeySource {
 public:
  // Reads the keys from file descriptor `fd` as they become available.
  explicit TypedAheadKeys(int fd) : fd_(fd) {}
  // A fixed script of keys.
  static TypedAheadKeys fromText(std::string_view keys);

  std::string pollKey() override;
  bool keyCanCome() override { return position_ < buffer_.size() || !ended_; }
  std::uint64_t quietPolls() const override;
  void skipQuietPolls(std::uint64_t count) override;
  void waitForKey() override;
  std::string readLine(LineEcho& echo) override;
  std::optional<std::string_view> waitingLine() override;

 private:
  TypedAheadKeys() = default;
  // Whether a read waits for bytes to come, or only looks (a poll).
  enum class Reading { Wait, LookOnly };
  // Takes more bytes in. False when none came.
  bool fill(Reading reading);
  // The next byte, or -1 when none waits (looking only: after at most one
  // non-blocking look at the descriptor, at most every few milliseconds).
  int nextByte(Reading reading);
  // Skips the bytes up to the line end; the line end's byte, or -1 when the
  // input ends first.
  int dropToLineEnd();

  int fd_ = -1;
  bool ended_ = false;
  bool skipLineFeed_ = false;  // a 13 was taken; a 10 right after it belongs to it
  std::string buffer_;
  std::size_t position_ = 0;
  LookLimiter looks_;
};

}  // namespace tesselor
