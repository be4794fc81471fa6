#include "screen/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/numbered_error.h"
#include "screen/terminal/line_editor.h"
#include "screen/terminal/terminal_session.h"

namespace tesselor {
namespace {

constexpr int kLineWaitMs = 250;
constexpr int kEscapeWaitMs = 30;

// Escape sequences of the keys that have a PC scan code.
struct EscapeKey {
  const char* sequence;
  char scanCode;
};
constexpr EscapeKey kEscapeKeys[] = {
    {"\x1b[A", 72},   {"\x1b[B", 80},   {"\x1b[C", 77},   {"\x1b[D", 75},   {"\x1bOA", 72},   {"\x1bOB", 80},
    {"\x1bOC", 77},   {"\x1bOD", 75},   {"\x1b[H", 71},   {"\x1b[F", 79},   {"\x1b[1~", 71},  {"\x1b[4~", 79},
    {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},  {"\x1bOP", 59},   {"\x1bOQ", 60},
    {"\x1bOR", 61},   {"\x1bOS", 62},   {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
    {"\x1b[20~", 67}, {"\x1b[21~", 68},
};

}  // namespace

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
  termios state{};
  if (::tcgetattr(fd, &state) != 0) return;
  termios raw = state;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return;
  terminal_session::enterRawInput(fd, state, raw);
}

TerminalKeys::~TerminalKeys() { terminal_session::restoreInput(); }

void TerminalKeys::fill(int timeoutMs) {
  pollfd descriptor{fd_, POLLIN, 0};
  if (::poll(&descriptor, 1, timeoutMs) <= 0) return;
  char chunk[256];
  ssize_t got = ::read(fd_, chunk, sizeof chunk);
  if (got > 0) buffer_.append(chunk, static_cast<std::size_t>(got));
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) ended_ = true;  // hung up
}

std::string TerminalKeys::takeKey() {
  if (buffer_.empty()) return "";
  const char first = buffer_.front();
  if (first == '\x1b' && buffer_.size() > 1) {
    for (const EscapeKey& key : kEscapeKeys) {
      std::string_view sequence(key.sequence);
      if (buffer_.compare(0, sequence.size(), sequence) == 0) {
        buffer_.erase(0, sequence.size());
        return std::string{'\0', key.scanCode};
      }
    }
    // An unknown sequence: drop it up to its final byte.
    std::size_t end = 2;
    while (end < buffer_.size() && (buffer_[end] < 0x40 || buffer_[end] > 0x7E)) ++end;
    buffer_.erase(0, std::min(end + 1, buffer_.size()));
    return "";
  }
  buffer_.erase(0, 1);
  if (first == '\n') return "\r";
  return std::string(1, first);
}

std::string TerminalKeys::pollKey() {
  if (buffer_.empty()) {
    if (!looks_.lookNow()) return "";
    fill(0);
  }
  return takeKey();
}

std::uint64_t TerminalKeys::quietPolls() const {
  if (!buffer_.empty()) return 0;
  return looks_.quietPolls();
}

void TerminalKeys::skipQuietPolls(std::uint64_t count) {
  if (buffer_.empty()) looks_.skip(count);
}

void TerminalKeys::waitForKey() {
  // Blocks in poll, so waiting costs no processor time; the timeout only
  // keeps a redraw loop alive.
  if (buffer_.empty()) fill(100);
  if (buffer_.empty() && ended_) throw NumberedError(errorcode::InputPastEndOfFile);
}

bool TerminalKeys::escapeIncomplete() const {
  if (buffer_.empty() || buffer_.front() != '\x1b') return false;
  if (buffer_.size() == 1) return true;
  if (buffer_[1] != '[' && buffer_[1] != 'O') return false;
  for (std::size_t i = 2; i < buffer_.size(); ++i) {
    if (buffer_[i] >= 0x40 && buffer_[i] <= 0x7E) return false;
  }
  return true;
}

std::string TerminalKeys::readLine(LineEcho& echo) {
  LineEditor editor;
  echo.refresh();
  while (true) {
    if (buffer_.empty()) {
      // Wakes now and then (and at once on a signal), so that a stop or a
      // new window size is drawn while the line waits.
      fill(kLineWaitMs);
      if (buffer_.empty()) {
        if (ended_) throw NumberedError(errorcode::InputPastEndOfFile);
        echo.refresh();
        continue;
      }
    }
    // The rest of an escape sequence split between two reads.
    for (int wait = 0; wait < 3 && escapeIncomplete() && !ended_; ++wait) fill(kEscapeWaitMs);
    if (buffer_.front() == '\x1b' && buffer_.size() == 1) {
      buffer_.clear();  // Escape alone
      continue;
    }
    const std::string key = takeKey();
    if (key == "\r") return editor.text();
    if (editor.apply(key)) echo.edited(editor.text(), editor.cursor());
  }
}

}  // namespace tesselor
