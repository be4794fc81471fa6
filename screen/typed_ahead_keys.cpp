#include "screen/typed_ahead_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/numbered_error.h"
#include "screen/line_limit.h"

namespace tesselor {
TypedAheadKeys TypedAheadKeys::fromText(std::string_view keys) {
  TypedAheadKeys source;
  source.buffer_ = std::string(keys);
  source.ended_ = true;
  return source;
}

bool TypedAheadKeys::fill(bool wait) {
  if (ended_) return false;
  if (!wait) {
    if (!looks_.lookNow()) return false;
    pollfd descriptor{fd_, POLLIN, 0};
    int ready = ::poll(&descriptor, 1, 0);
    if (ready <= 0) return false;
  }
  char chunk[65536];
  while (true) {
    ssize_t got = ::read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;  // end of input, or no usable input at all
      return false;
    }
    if (position_ == buffer_.size()) {
      buffer_.clear();
      position_ = 0;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

int TypedAheadKeys::nextByte(bool wait) {
  while (position_ == buffer_.size()) {
    if (!fill(wait)) return -1;
  }
  return static_cast<unsigned char>(buffer_[position_++]);
}

std::string TypedAheadKeys::pollKey() {
  int byte = nextByte(false);
  if (byte == 10 && skipLineFeed_) {
    skipLineFeed_ = false;
    byte = nextByte(false);
  }
  if (byte < 0) return "";
  skipLineFeed_ = byte == 13;
  if (byte == 10 || byte == 13) return "\r";
  return std::string(1, static_cast<char>(byte));
}

std::uint64_t TypedAheadKeys::quietPolls() const {
  if (position_ < buffer_.size()) return 0;
  if (ended_) return UINT64_MAX;
  return looks_.quietPolls();
}

void TypedAheadKeys::skipQuietPolls(std::uint64_t count) {
  if (position_ < buffer_.size() || ended_) return;
  looks_.skip(count);
}

void TypedAheadKeys::waitForKey() {
  while (position_ == buffer_.size()) {
    if (!fill(true)) throw NumberedError(errorcode::InputPastEndOfFile);
  }
}

std::string TypedAheadKeys::readLine(LineEcho& echo) {
  // What was printed is shown before any wait for more input.
  const auto next = [&] {
    if (position_ == buffer_.size()) echo.refresh();
    return nextByte(true);
  };
  std::string line;
  int byte = next();
  if (byte == 10 && skipLineFeed_) byte = next();
  skipLineFeed_ = false;
  if (byte < 0) throw NumberedError(errorcode::InputPastEndOfFile);
  while (byte >= 0 && byte != 10 && byte != 13) {
    if (line.size() == kLongestInputLine) {
      byte = dropToLineEnd();
      break;
    }
    line += static_cast<char>(byte);
    echo.typed(static_cast<char>(byte));
    byte = next();
  }
  skipLineFeed_ = byte == 13;
  return line;
}

int TypedAheadKeys::dropToLineEnd() {
  // Whole buffers at a time: a line of a gigabyte passes at the speed of
  // reading it, in the buffer's memory.
  while (true) {
    const char* from = buffer_.data() + position_;
    const std::size_t count = buffer_.size() - position_;
    const char* lineFeed = static_cast<const char*>(std::memchr(from, 10, count));
    const char* carriageReturn = static_cast<const char*>(
        std::memchr(from, 13, lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - from) : count));
    const char* end = carriageReturn != nullptr ? carriageReturn : lineFeed;
    if (end != nullptr) {
      position_ += static_cast<std::size_t>(end - from) + 1;
      return static_cast<unsigned char>(*end);
    }
    position_ = buffer_.size();
    if (!fill(true)) return -1;
  }
}

}  // namespace tesselor
