#include "converter/coordinate_file.h"

#include <cstdlib>

#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

constexpr int kEndOfFileMark = 26;  // Ctrl-Z
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;

// The bytes of a span, read like a file: -1 past the end.
class SpanSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int readByte() { return position_ < bytes_.size() ? bytes_[position_++] : -1; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Reads the four fields from any byte source with readByte() (-1 at the end),
// one byte of look-ahead, byte 26 taken as the end.
template <class Source>
class FieldScanner {
 public:
  explicit FieldScanner(Source& source) : source_(source) {}

  CoordinateTexts readFields() {
    CoordinateTexts fields;
    for (std::string& field : fields) field = readField();
    return fields;
  }

 private:
  std::string readField() {
    while (peek() == ' ') take();
    if (peek() < 0) throw NumberedError(errorcode::InputPastEndOfFile);
    return peek() == '"' ? readQuotedField() : readPlainField();
  }

  std::string readQuotedField() {
    take();  // the opening quote
    std::string value;
    for (int byte = take(); byte >= 0 && byte != '"'; byte = take()) keep(value, byte);
    while (peek() == ' ') take();
    if (peek() == ',') {
      take();
    } else if (peek() == kCarriageReturn) {
      take();
      if (peek() == kLineFeed) take();
    }
    // Anything else after the closing quote is where the next field begins.
    return value;
  }

  std::string readPlainField() {
    std::string value;
    bool afterStrayLineFeed = false;
    while (true) {
      const int byte = take();
      if (byte < 0 || byte == ',') break;
      if (byte == kCarriageReturn) {
        if (afterStrayLineFeed) {
          afterStrayLineFeed = false;
          continue;
        }
        if (peek() == kLineFeed) take();
        break;
      }
      afterStrayLineFeed = byte == kLineFeed;
      if (byte == kLineFeed || byte == 0) continue;
      // Leading spaces and tabs are never stored, so a long run of them
      // cannot fill the kept length.
      if (value.empty() && (byte == ' ' || byte == '\t')) continue;
      keep(value, byte);
    }
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
  }

  static void keep(std::string& value, int byte) {
    if (value.size() < kMaxCoordinateFieldLength) value += static_cast<char>(byte);
  }

  int peek() {
    if (!peeked_) {
      next_ = fetch();
      peeked_ = true;
    }
    return next_;
  }
  int take() {
    const int byte = peek();
    peeked_ = false;
    return byte;
  }
  int fetch() {
    if (ended_) return -1;
    const int byte = source_.readByte();
    if (byte < 0 || byte == kEndOfFileMark) {
      ended_ = true;
      return -1;
    }
    return byte;
  }

  Source& source_;
  int next_ = -1;
  bool peeked_ = false;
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

// "&H..." or "&O..." / "&...", starting after the ampersand.
std::int16_t radixNumber(std::string_view text) {
  int base = 8;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
    ++i;
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = digitValue(text[i], base);
    if (digit < 0) break;
    value = value * base + digit;
    if (value > 0xFFFF) throw NumberedError(errorcode::Overflow);
  }
  // A 16-bit pattern: &HFFFF is -1.
  return static_cast<std::int16_t>(value > 0x7FFF ? value - 0x10000 : value);
}

std::int16_t decimalNumber(std::string_view text) {
  std::string number;  // the characters that make up the number, for strtod
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
  bool anyDigit = false;
  for (; i < text.size() && isDigit(text[i]); ++i, anyDigit = true) number += text[i];
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    for (; i < text.size() && isDigit(text[i]); ++i, anyDigit = true) number += text[i];
  }
  if (!anyDigit) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool exponentDigit = false;
    for (; j < text.size() && isDigit(text[j]); ++j, exponentDigit = true) exponent += text[j];
    // A letter without digits after it cannot continue the number.
    if (exponentDigit) number += exponent;
  }
  // The programs never change the locale, so strtod reads "." as the point;
  // an exponent too large gives infinity, which overflows below.
  return roundToInt16(std::strtod(number.c_str(), nullptr));
}

}  // namespace

CoordinateTexts readCoordinateFields(std::span<const std::uint8_t> bytes) {
  SpanSource source(bytes);
  return FieldScanner<SpanSource>(source).readFields();
}

CoordinateTexts readCoordinateFile(FileSystem& files) {
  // Read through a small buffer and only as far as the fourth field.
  InputFile file(files.openForReading(kConverterCoordinateFileName), 4096);
  return FieldScanner<InputFile>(file).readFields();
}

std::int16_t textToNumber(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.front() == '&') return radixNumber(text.substr(1));
  return decimalNumber(text);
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
