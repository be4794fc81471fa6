#pragma once
// The co-ordinate file shared by the converter (which reads it with option
// "-") and the co-ordinate utility (which writes or removes it): four text
// lines, left, top, right and bottom, each ended by bytes 13, 10.

#include <array>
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

using CoordinateTexts = std::array<std::string, 4>;

// The four fields of the co-ordinate file as texts. Raises 53 when there is
// no file and 62 when a field would start at the end of the file.
CoordinateTexts readCoordinateFile(FileSystem& files);

// The field reader on the file's bytes (what readCoordinateFile applies).
CoordinateTexts readCoordinateFields(std::span<const std::uint8_t> bytes);

// The text-to-number rule: a signed 16-bit integer; error 6 out of range.
std::int16_t textToNumber(std::string_view text);

// The file's bytes for four answers: each answer followed by 13, 10.
std::string coordinateFileContents(const CoordinateTexts& answers);

}  // namespace tesselor
