#pragma once
// Keys from a terminal, read raw and without waiting. The terminal's own
// state is restored on every way out (terminal_session.h).
// Extended keys come as character 0 and the PC scan code (Left 75, Right 77,
// Up 72, Down 80). Line input is edited as it is typed (LineEditor).

#include <termios.h>

#include <cstdint>
#include <string>

#include "screen/key_source.h"
#include "screen/look_limiter.h"

namespace tesselor {

class TerminalKeys : public KeySource {
 public:
  // Puts the terminal on `fd` into raw input mode until destruction.
  explicit TerminalKeys(int fd);
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  std::string pollKey() override;
  std::uint64_t quietPolls() const override;
  void skipQuietPolls(std::uint64_t count) override;
  void waitForKey() override;
  std::string readLine(LineEcho& echo) override;

 private:
  // Reads what the terminal holds; waits up to `timeoutMs` for it.
  void fill(int timeoutMs);
  // One key from the front of the buffer, translating escape sequences.
  std::string takeKey();
  // True while the buffer starts with an escape sequence not yet whole.
  bool escapeIncomplete() const;

  int fd_;
  std::string buffer_;
  bool ended_ = false;
  LookLimiter looks_;
};

}  // namespace tesselor
