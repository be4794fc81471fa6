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

namespace tesselor {

class FileSystem;

// The converter spells the name this way, the utility "cordinat.tsf"; the
// file layer finds the one file whatever the case on disk.
inline constexpr std::string_view kConverterCoordinateFileName = "cordinat.TSF";
inline constexpr std::string_view kUtilityCoordinateFileName = "cordinat.tsf";

// The longest field value kept: the longest string of the 16-bit BASIC the
// file format comes from. Bytes of a longer field are still read past (so
// the fields after it are found where they are) but not stored. This bounds
// the memory a huge or hostile co-ordinate file can take; the file itself is
// read through a buffer and only as far as its fourth field.
inline constexpr std::size_t kMaxCoordinateFieldLength = 32767;

using CoordinateTexts = std::array<std::string, 4>;

// The four fields of the co-ordinate file as texts. Raises 53 when there is
// no file and 62 when a field would start at the end of the file.
CoordinateTexts readCoordinateFile(FileSystem& files);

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
CoordinateTexts readCoordinateFields(std::span<const std::uint8_t> bytes);

// The text-to-number rule: spaces, tabs and line feeds skipped; "&H" then
// hexadecimal digits, "&O" or a bare "&" then octal digits; otherwise a
// decimal with optional sign, fraction and exponent (E or D); reading stops
// at the first character that cannot continue the number; no number gives 0.
// Decimals round half to even. A result outside -32768..32767 raises 6.
// Hexadecimal and octal values are 16-bit patterns as in 16-bit BASIC:
// &H8000..&HFFFF give -32768..-1, and a value above &HFFFF raises 6.
std::int16_t textToNumber(std::string_view text);

// The file's bytes for four answers: each answer followed by 13, 10.
std::string coordinateFileContents(const CoordinateTexts& answers);

}  // namespace tesselor
