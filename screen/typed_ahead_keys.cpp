/*
 * Turns a stream of input bytes into single keys or whole lines. Bytes enter buffer_ through fill
 * and leave by moving position_ forward, so polls and line reads can be mixed without losing or
 * repeating any. skipLineFeed_ carries a taken byte 13 from one call to the next, whichever method
 * comes next, so that a 10 right after it is not a second ENTER. Once ended_ is set, only the
 * bytes still in the buffer are left to take.
 */
#include "screen/typed_ahead_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/numbered_error.h"
#include "screen/line_limit.h"

namespace tesselor {
TypedAheadKeys TypedAheadKeys::fromText(std::string_view keys) {
  TypedAheadKeys source;
  source.buffer_ = std::string(keys);
  // With the input marked as ended, fill returns before it touches fd_, which is -1 here.
  source.ended_ = true;
  return source;
}

bool TypedAheadKeys::fill(Reading reading) {
  if (ended_) return false;
  if (reading == Reading::LookOnly) {
    if (!looks_.lookNow()) return false;
    pollfd descriptor{fd_, POLLIN, 0};
    int ready = ::poll(&descriptor, 1, 0);
    // Neither an empty look nor a failed poll sets ended_, so a later call looks again.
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
    // The buffer starts over only when every byte is taken, which keeps it from growing. This also
    // ends the life of a view that waitingLine returned.
    if (position_ == buffer_.size()) {
      buffer_.clear();
      position_ = 0;
    }
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
}

int TypedAheadKeys::nextByte(Reading reading) {
  while (position_ == buffer_.size()) {
    if (!fill(reading)) return -1;
  }
  return static_cast<unsigned char>(buffer_[position_++]);
}

std::string TypedAheadKeys::pollKey() {
  int byte = nextByte(Reading::LookOnly);
  // For 13, 10, 65 the first poll gives ENTER and the second passes over the 10 and gives "A". A
  // poll that finds nothing leaves the flag set, as the 10 may still be on its way.
  if (byte == 10 && skipLineFeed_) {
    skipLineFeed_ = false;
    byte = nextByte(Reading::LookOnly);
  }
  if (byte < 0) return "";
  skipLineFeed_ = byte == 13;
  if (byte == 10 || byte == 13) return "\r";
  return std::string(1, static_cast<char>(byte));
}

std::uint64_t TypedAheadKeys::quietPolls() const {
  if (position_ < buffer_.size()) return 0;
  // No key can come any more, so the number of quiet polls has no bound.
  if (ended_) return UINT64_MAX;
  return looks_.quietPolls();
}

void TypedAheadKeys::skipQuietPolls(std::uint64_t count) {
  if (position_ < buffer_.size() || ended_) return;
  looks_.skip(count);
}

void TypedAheadKeys::waitForKey() {
  while (position_ == buffer_.size()) {
    if (!fill(Reading::Wait)) throw NumberedError(errorcode::InputPastEndOfFile);
  }
}

std::string TypedAheadKeys::readLine(LineEcho& echo) {
  // What was printed is shown before any wait for more input.
  const auto waiting = [&] {
    if (position_ < buffer_.size()) return true;
    echo.refresh();
    while (position_ == buffer_.size()) {
      if (!fill(Reading::Wait)) return false;
    }
    return true;
  };
  if (!waiting()) throw NumberedError(errorcode::InputPastEndOfFile);
  if (skipLineFeed_ && buffer_[position_] == 10) {
    ++position_;
    if (!waiting()) throw NumberedError(errorcode::InputPastEndOfFile);
  }
  skipLineFeed_ = false;
  std::string line;
  while (true) {
    // The line's bytes that wait in the buffer are taken and echoed at once;
    // the look goes no further than one byte past what the line may keep.
    const char* from = buffer_.data() + position_;
    // The extra byte tells a full line from one that is too long: with room 0 a line end there
    // still ends the line normally, and any other byte makes count 1 and starts the dropping.
    const std::size_t room = kLongestInputLine - line.size();
    const char* limit = from + std::min(buffer_.size() - position_, room + 1);
    const char* stop = from;
    while (stop != limit && *stop != 10 && *stop != 13) ++stop;
    const auto count = static_cast<std::size_t>(stop - from);
    const std::size_t kept = std::min(count, room);
    if (kept > 0) {
      line.append(from, kept);
      echo.typed(std::string_view(from, kept));
    }
    position_ += kept;
    if (count > room) {
      // Dropping starts at the first byte not kept. If the input ends first the result is -1, and
      // the flag stays clear.
      skipLineFeed_ = dropToLineEnd() == 13;
      return line;
    }
    if (stop != limit) {
      skipLineFeed_ = *stop == 13;
      ++position_;
      return line;
    }
    if (!waiting()) return line;  // a last line without a line end
  }
}

// Takes a line only if its end is already in the buffer, without reading or echoing. On nullopt
// position_ and the flag are unchanged, so readLine can take the same bytes. The view points into
// buffer_ and holds only until the next fill.
std::optional<std::string_view> TypedAheadKeys::waitingLine() {
  const char* const data = buffer_.data();
  std::size_t start = position_;
  if (skipLineFeed_ && start < buffer_.size() && data[start] == 10) ++start;
  const std::size_t limit = std::min(buffer_.size(), start + kLongestInputLine + 1);
  std::size_t stop = start;
  while (stop < limit && data[stop] != 10 && data[stop] != 13) ++stop;
  if (stop == limit) return std::nullopt;  // no line end yet, or a line too long
  position_ = stop + 1;
  skipLineFeed_ = data[stop] == 13;
  return std::string_view(data + start, stop - start);
}

int TypedAheadKeys::dropToLineEnd() {
  // Whole buffers at a time: a line of a gigabyte passes at the speed of
  // reading it, in the buffer's memory.
  while (true) {
    const char* from = buffer_.data() + position_;
    const std::size_t count = buffer_.size() - position_;
    const char* lineFeed = static_cast<const char*>(std::memchr(from, 10, count));
    // The search for 13 stops at the first 10, so the earlier of the two wins: in "ab", 13, 10 the
    // 13 is found, and the caller then has the 10 skipped.
    const char* carriageReturn = static_cast<const char*>(
        std::memchr(from, 13, lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - from) : count));
    const char* end = carriageReturn != nullptr ? carriageReturn : lineFeed;
    if (end != nullptr) {
      position_ += static_cast<std::size_t>(end - from) + 1;
      return static_cast<unsigned char>(*end);
    }
    // Marking all bytes as taken lets fill reuse the buffer instead of appending to it.
    position_ = buffer_.size();
    if (!fill(Reading::Wait)) return -1;
  }
}

}  // namespace tesselor
