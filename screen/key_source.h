#pragma once
// Where keys come from: a terminal read raw, or bytes typed ahead on a
// non-terminal standard input (or a script in tests).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesselor {

// What a line being typed shows while it is edited.
class LineEcho {
 public:
  virtual ~LineEcho() = default;
  // Characters added at the end of the line (input typed ahead), as many
  // as wait at once.
  virtual void typed(std::string_view characters) = 0;
  // The line now reads `line`, the cursor before its character `cursor`
  // (from 0): shown at once.
  virtual void edited(std::string_view line, std::size_t cursor) = 0;
  // Shows the prompt and the line as they stand: called before a wait for
  // a key, and after a stop or a new window size.
  virtual void refresh() = 0;
};

// The polling half of a key source: what a loop that polls once per step
// and never waits needs (the decoder, through the screen).
class KeyPoller {
 public:
  virtual ~KeyPoller() = default;
  // Never waits: "" when no key waits, else the key, taken off the queue: one
  // character, or character 0 and the PC scan code for an extended key.
  // ENTER is character 13.
  virtual std::string pollKey() = 0;
  // False only when no poll can ever find a key again (no key waits and none
  // can come), so a loop that polls once per step may stop polling.
  virtual bool keyCanCome() { return true; }
  // How many of the next pollKey calls are certain to find no key (0 when a
  // byte waits or nothing is known), so that a loop polling once per step may
  // make them in one go through skipQuietPolls.
  virtual std::uint64_t quietPolls() const { return 0; }
  // Counts `count` polls (at most quietPolls()) as made, each finding no key,
  // leaving the source as those polls would have left it.
  virtual void skipQuietPolls(std::uint64_t count) { static_cast<void>(count); }
};

class KeySource : public KeyPoller {
 public:
  // Returns when a key may be waiting (it may return early). Raises error 62
  // when no key can ever come (typed-ahead input used up).
  virtual void waitForKey() = 0;
  // Reads one line, echoing it as it is typed; the line end is not part of the
  // result, and at most its first kLongestInputLine characters are kept (the
  // rest up to the line end is dropped). Raises error 62 when input ends
  // before any byte of a line.
  virtual std::string readLine(LineEcho& echo) = 0;
  // A whole line that waits already (typed ahead), taken as readLine would
  // take it but without echo; valid until the next call on the source. None
  // when reading it would wait or when it is longer than what is kept.
  virtual std::optional<std::string_view> waitingLine() { return std::nullopt; }
};

}  // namespace tesselor
