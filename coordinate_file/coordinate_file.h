#pragma once
// The co-ordinate file shared by the converter (which reads it with option
// "-") and the co-ordinate utility (which writes or removes it): four text
// lines, left, top, right and bottom, each ended by bytes 13, 10.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/numbers.h"

namespace tesselor {

class FileSystem;

// The converter spells the name this way, the utility "cordinat.tsf"; the
// file layer finds the one file whatever the case on disk.
inline constexpr std::string_view kConverterCoordinateFileName = "cordinat.TSF";
inline constexpr std::string_view kUtilityCoordinateFileName = "cordinat.tsf";
// Both programs look the file up under this one spelling: a lookup takes the
// exact spelling, else the first in byte order of the names differing only
// in case, so with both cordinat.tsf and CORDINAT.TSF on the disk the two
// programs still take the same file (CORDINAT.TSF). The utility creates a
// missing file under its own spelling.
inline constexpr std::string_view kCoordinateFileLookupName = kConverterCoordinateFileName;

// What the text-to-number rule needs of a text, taken a character at a
// time, so that a field of any length counts whole in a few hundred bytes:
// - spaces, tabs and line feeds before the number are skipped;
// - "&H" then hexadecimal digits, "&O" or a bare "&" then octal digits;
//   these are 16-bit patterns as in 16-bit BASIC: &H8000..&HFFFF give
//   -32768..-1, and a value above &HFFFF raises 6;
// - otherwise a decimal with optional sign, fraction and exponent (E or D),
//   rounded exactly (ExactDecimal): half to even, a result outside
//   -32768..32767 raises 6;
// - reading stops at the first character that cannot continue the number;
//   no number gives 0.
class NumberReader {
 public:
  void add(char character) {
    if (state_ != State::Done) step(character);
  }
  // A run of characters, digits taken many at a time.
  void add(std::string_view text);
  // Whether later characters can still change the number.
  bool done() const { return state_ == State::Done; }
  // The number; raises 6 when it does not fit.
  std::int16_t value() const;

 private:
  enum class State : std::uint8_t {
    Start,
    Sign,
    Integer,
    Fraction,
    ExponentLetter,
    ExponentSign,
    Exponent,
    Radix,
    RadixDigits,
    Done
  };
  void step(char character);

  State state_ = State::Start;
  ExactDecimal decimal_;
  int base_ = 0;  // 8 or 16 for the "&" forms, 0 for a decimal
  std::int32_t radixValue_ = 0;
  bool radixOverflow_ = false;
};

// One field of the co-ordinate file, read whole: its value's first bytes,
// its length, and its number.
struct CoordinateField {
  // The value, or its first kShownFieldLength bytes when it is longer.
  std::string text;
  std::uint64_t length = 0;  // of the whole value, in bytes
  NumberReader number;       // the whole value read as a number

  bool empty() const { return length == 0; }
  // The text-to-number rule on the whole value; raises 6 when it does not fit.
  std::int16_t value() const { return number.value(); }
};

inline constexpr std::size_t kShownFieldLength = 256;

using CoordinateFields = std::array<CoordinateField, 4>;

// The four fields of the co-ordinate file. Raises 53 when there is no
// regular file of that name and 62 when a field would start at the end of
// the file. The file is read in blocks, only as far as its fourth field; no
// field is held whole, so memory stays bounded however long the file is.
CoordinateFields readCoordinateFile(FileSystem& files);

// The field reader on the file's bytes (what readCoordinateFile applies):
// - spaces before a field are skipped; a field that would begin at the end
//   of the file raises 62; byte 26 counts as the end of the file;
// - a field beginning with a double quote runs to the next double quote (or
//   the end of the file), commas and line ends inside belonging to it; after
//   the closing quote spaces are skipped, then a comma, or a carriage return
//   with a line feed right after it, is consumed;
// - any other field runs to a comma or a carriage return (a line feed right
//   after that return consumed with it) or the end of the file; a line feed
//   elsewhere is dropped, and so is a carriage return right after such a line
//   feed; byte 0 is dropped; spaces and tabs at the start and spaces at the
//   end are removed.
CoordinateFields readCoordinateFields(std::span<const std::uint8_t> bytes);

// The text-to-number rule (NumberReader) on a whole text.
std::int16_t textToNumber(std::string_view text);

// Answers, as the co-ordinate utility writes them.
using CoordinateTexts = std::array<std::string, 4>;

// The file's bytes for four answers: each answer followed by 13, 10.
std::string coordinateFileContents(const CoordinateTexts& answers);

}  // namespace tesselor
