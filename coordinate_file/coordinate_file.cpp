#include "coordinate_file/coordinate_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

constexpr int kEndOfFileMark = 26;  // Ctrl-Z
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;

// The bytes of a span as one block.
class SpanBlocks {
 public:
  explicit SpanBlocks(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::span<const std::uint8_t> next() { return std::exchange(bytes_, {}); }
  std::uint64_t skipHole() { return 0; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A file's bytes block by block, as its buffer fills.
class FileBlocks {
 public:
  explicit FileBlocks(InputFile& file) : file_(file) {}
  std::span<const std::uint8_t> next() {
    const std::span<const std::uint8_t> block = file_.peek();
    file_.take(block.size());
    return block;
  }
  // Only between blocks: then every byte handed out has been taken.
  std::uint64_t skipHole() { return file_.skipHole(); }

 private:
  InputFile& file_;
};

constexpr std::array<bool, 256> ordinaryExcept(std::string_view special) {
  std::array<bool, 256> ordinary{};
  ordinary.fill(true);
  for (const char byte : special) ordinary[static_cast<unsigned char>(byte)] = false;
  return ordinary;
}
// Bytes that go into a field's value as they are, with nothing to decide.
constexpr std::array<bool, 256> kPlainOrdinary = ordinaryExcept(std::string_view("\0\t\n\r\x1a ,", 7));
constexpr std::array<bool, 256> kQuotedOrdinary = ordinaryExcept("\"\x1a");

// Reads the four fields from blocks of bytes (an empty block at the end),
// byte 26 taken as the end. Each byte costs a few comparisons; a run of
// zero bytes (a sparse file) is passed over eight at a time.
template <class Blocks>
class FieldScanner {
 public:
  explicit FieldScanner(Blocks& blocks) : blocks_(blocks) {}

  CoordinateFields readFields() {
    CoordinateFields fields;
    for (CoordinateField& field : fields) readField(field);
    return fields;
  }

 private:
  void readField(CoordinateField& field) {
    while (peek() == ' ') ++next_;
    if (peek() < 0) throw NumberedError(errorcode::InputPastEndOfFile);
    if (peek() == '"') {
      ++next_;
      readQuotedField(field);
    } else {
      readPlainField(field);
    }
  }

  void readQuotedField(CoordinateField& field) {
    while (true) {
      if (next_ == end_) {
        // A hole in a sparse file is zero bytes, kept as any others.
        if (const std::uint64_t hole = skipHole(); hole > 0) keepZeros(field, hole);
        if (!refill()) break;
      }
      const std::uint8_t* start = passRun(kQuotedOrdinary);
      if (next_ != start) keepRun(field, start, static_cast<std::size_t>(next_ - start));
      if (next_ == end_) continue;
      const int byte = take();
      if (byte < 0 || byte == '"') break;
    }
    while (peek() == ' ') ++next_;
    if (peek() == ',') {
      ++next_;
    } else if (peek() == kCarriageReturn) {
      ++next_;
      if (peek() == kLineFeed) ++next_;
    }
    // Anything else after the closing quote is where the next field begins.
  }

  void readPlainField(CoordinateField& field) {
    bool afterStrayLineFeed = false;
    // Spaces are held back until something follows them: those at the end
    // are no part of the value.
    std::uint64_t heldSpaces = 0;
    while (true) {
      if (next_ == end_ && !refill()) break;
      // Most bytes of a long field need no decision: taken as a run.
      if (const std::uint8_t* start = passRun(kPlainOrdinary); next_ != start) {
        keepSpaces(field, std::exchange(heldSpaces, 0));
        keepRun(field, start, static_cast<std::size_t>(next_ - start));
        afterStrayLineFeed = false;
        continue;
      }
      const std::uint8_t byte = *next_;
      if (byte == kEndOfFileMark) {
        ended_ = true;
        break;
      }
      ++next_;
      if (byte == 0) {
        skipZeros();
        afterStrayLineFeed = false;
        continue;
      }
      if (byte == ',') break;
      if (byte == kCarriageReturn) {
        if (afterStrayLineFeed) {
          afterStrayLineFeed = false;
          continue;
        }
        if (peek() == kLineFeed) ++next_;
        break;
      }
      afterStrayLineFeed = byte == kLineFeed;
      if (byte == kLineFeed) continue;
      // Leading spaces and tabs are no part of the value.
      if (field.length == 0 && heldSpaces == 0 && byte == '\t') continue;
      if (byte == ' ') {
        if (field.length > 0) ++heldSpaces;
        continue;
      }
      keepSpaces(field, std::exchange(heldSpaces, 0));
      keep(field, static_cast<char>(byte));
    }
  }

  static void keep(CoordinateField& field, char character) {
    if (field.text.size() < kShownFieldLength) field.text += character;
    ++field.length;
    field.number.add(character);
  }
  static void keepRun(CoordinateField& field, const std::uint8_t* bytes, std::size_t count) {
    const std::string_view run(reinterpret_cast<const char*>(bytes), count);
    if (field.text.size() < kShownFieldLength) field.text += run.substr(0, kShownFieldLength - field.text.size());
    field.length += count;
    field.number.add(run);
  }
  static void keepZeros(CoordinateField& field, std::uint64_t count) {
    const std::size_t shown =
        std::min<std::uint64_t>(count, kShownFieldLength - std::min(kShownFieldLength, field.text.size()));
    field.text.append(shown, '\0');
    field.length += count;
    field.number.add('\0');  // as any run of them
  }
  std::uint64_t skipHole() { return ended_ ? 0 : blocks_.skipHole(); }
  static void keepSpaces(CoordinateField& field, std::uint64_t count) {
    if (count == 0) return;
    const std::size_t shown =
        std::min<std::uint64_t>(count, kShownFieldLength - std::min(kShownFieldLength, field.text.size()));
    field.text.append(shown, ' ');
    field.length += count;
    // One space does to the number what any run of them does.
    field.number.add(' ');
  }
  // Moves past the bytes that `ordinary` marks, up to the end of the block;
  // returns where the run began.
  const std::uint8_t* passRun(const std::array<bool, 256>& ordinary) {
    const std::uint8_t* start = next_;
    while (next_ != end_ && ordinary[*next_]) ++next_;
    return start;
  }

  void skipZeros() {
    while (true) {
      while (end_ - next_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, next_, sizeof word);
        if (word != 0) break;
        next_ += 8;
      }
      while (next_ != end_ && *next_ == 0) ++next_;
      if (next_ != end_) return;
      // Zeros up to the end of the block: a hole may follow, skipped
      // without reading it.
      skipHole();
      if (!refill()) return;
    }
  }

  // The next byte without taking it, -1 at the end of the file.
  int peek() {
    if (next_ == end_ && !refill()) return -1;
    if (*next_ == kEndOfFileMark) {
      ended_ = true;
      next_ = end_;
      return -1;
    }
    return *next_;
  }
  int take() {
    const int byte = peek();
    if (byte >= 0) ++next_;
    return byte;
  }
  bool refill() {
    if (ended_) return false;
    const std::span<const std::uint8_t> block = blocks_.next();
    next_ = block.data();
    end_ = next_ + block.size();
    if (block.empty()) ended_ = true;
    return !block.empty();
  }

  Blocks& blocks_;
  const std::uint8_t* next_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool ended_ = false;
};

int digitValue(char character, int base) {
  int value = -1;
  if (character >= '0' && character <= '9') value = character - '0';
  if (character >= 'A' && character <= 'F') value = character - 'A' + 10;
  if (character >= 'a' && character <= 'f') value = character - 'a' + 10;
  return value < base ? value : -1;
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

// How many of the characters at the start are digits, eight at a time: a
// byte is a digit when it is below 128, at least '0' and at most '9'.
std::size_t digitRun(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    // Below '0' borrows into the high bit, above '9' carries into it; the
    // lowest such byte is always caught, as no borrow or carry reaches it.
    if (((word | (word - 0x3030303030303030) | (word + 0x4646464646464646)) & kHighBits) != 0) break;
  }
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}
bool isExponentLetter(char character) {
  return character == 'E' || character == 'e' || character == 'D' || character == 'd';
}

}  // namespace

void NumberReader::step(char character) {
  switch (state_) {
    case State::Start:
      if (character == ' ' || character == '\t' || character == '\n') return;
      if (character == '&') {
        state_ = State::Radix;
      } else if (character == '+' || character == '-') {
        if (character == '-') decimal_.setNegative();
        state_ = State::Sign;
      } else if (isDigit(character)) {
        decimal_.addIntegerDigits(std::string_view(&character, 1));
        state_ = State::Integer;
      } else {
        state_ = character == '.' ? State::Fraction : State::Done;
      }
      return;
    case State::Sign:
    case State::Integer:
      if (isDigit(character)) {
        decimal_.addIntegerDigits(std::string_view(&character, 1));
        state_ = State::Integer;
      } else if (character == '.') {
        state_ = State::Fraction;
      } else {
        // A sign alone has no exponent; without digits the number is 0 anyway.
        state_ = state_ == State::Integer && isExponentLetter(character) ? State::ExponentLetter : State::Done;
      }
      return;
    case State::Fraction:
      if (isDigit(character)) {
        decimal_.addFractionDigits(std::string_view(&character, 1));
      } else {
        // "." or "-." without digits is 0 whatever follows.
        state_ = isExponentLetter(character) ? State::ExponentLetter : State::Done;
      }
      return;
    case State::ExponentLetter:
      // A letter without digits after it cannot continue the number: it
      // then counts for nothing.
      if (character == '+' || character == '-') {
        if (character == '-') decimal_.setExponentNegative();
        state_ = State::ExponentSign;
        return;
      }
      [[fallthrough]];
    case State::ExponentSign:
    case State::Exponent:
      if (isDigit(character)) {
        decimal_.addExponentDigits(std::string_view(&character, 1));
        state_ = State::Exponent;
      } else {
        state_ = State::Done;
      }
      return;
    case State::Radix:
      base_ = 8;
      state_ = State::RadixDigits;
      if (character == 'H' || character == 'h') {
        base_ = 16;
        return;
      }
      if (character == 'O' || character == 'o') return;
      [[fallthrough]];
    case State::RadixDigits: {
      const int digit = digitValue(character, base_);
      if (digit < 0) {
        state_ = State::Done;
        return;
      }
      radixValue_ = radixValue_ * base_ + digit;
      if (radixValue_ > 0xFFFF) {
        radixOverflow_ = true;
        state_ = State::Done;
      }
      return;
    }
    case State::Done: return;
  }
}

void NumberReader::add(std::string_view text) {
  while (!text.empty() && state_ != State::Done) {
    // A run of digits goes to the decimal at once.
    std::size_t run = digitRun(text);
    const std::string_view digits = text.substr(0, run);
    if (run > 0 && state_ == State::Integer) {
      decimal_.addIntegerDigits(digits);
    } else if (run > 0 && state_ == State::Fraction) {
      decimal_.addFractionDigits(digits);
    } else if (run > 0 && state_ == State::Exponent) {
      decimal_.addExponentDigits(digits);
    } else if (state_ == State::RadixDigits && radixValue_ == 0 && text.front() == '0') {
      run = std::min(text.find_first_not_of('0'), text.size());  // leading zeros change nothing
    } else {
      step(text.front());
      run = 1;
    }
    text.remove_prefix(run);
  }
}

std::int16_t NumberReader::value() const {
  if (base_ == 0) return decimal_.roundToInt16();
  if (radixOverflow_) throw NumberedError(errorcode::Overflow);
  // A 16-bit pattern: &HFFFF is -1.
  return static_cast<std::int16_t>(radixValue_ > 0x7FFF ? radixValue_ - 0x10000 : radixValue_);
}

CoordinateFields readCoordinateFields(std::span<const std::uint8_t> bytes) {
  SpanBlocks blocks(bytes);
  return FieldScanner<SpanBlocks>(blocks).readFields();
}

CoordinateFields readCoordinateFile(FileSystem& files) {
  // Read in blocks of 64 KB, and only as far as the fourth field.
  InputFile file(files.openForReading(kCoordinateFileLookupName), 64 * 1024);
  FileBlocks blocks(file);
  return FieldScanner<FileBlocks>(blocks).readFields();
}

std::int16_t textToNumber(std::string_view text) {
  NumberReader reader;
  reader.add(text);
  return reader.value();
}

std::string coordinateFileContents(const CoordinateTexts& answers) {
  std::string contents;
  for (const std::string& answer : answers) {
    contents += answer;
    contents += "\r\n";
  }
  return contents;
}

}  // namespace tesselor
