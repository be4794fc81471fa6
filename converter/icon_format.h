#pragma once
// The icon files' layout in numbers: what the icon image file writer, the
// icon index writer and tixview share. The byte maps stand above the writers
// (icon_file_writer.h, icon_index_writer.h).

#include <array>
#include <cstddef>
#include <cstdint>

namespace tesselor::iconformat {

// An icon: 30 x 30 pixel bytes, column after column, within a column row
// after row (byte 30 c + r is column c, row r).
inline constexpr int kIconSide = 30;
inline constexpr std::size_t kIconBytes = std::size_t{kIconSide} * kIconSide;

// An icon image file: one icon's worth of zero bytes, then up to 60 icons;
// icon n (from 1) starts at byte 900 n.
inline constexpr int kIconsPerFile = 60;
inline constexpr std::size_t kLeadingZeroBytes = kIconBytes;
inline constexpr std::int32_t kPixelBytesPerFile = kIconsPerFile * static_cast<std::int32_t>(kIconBytes);

// An icon index record: x and y (2 bytes each), the icon number (1 byte),
// the fixed bytes, the name's length (1 byte), the name padded with zero
// bytes to at least 12, then 10 zero bytes.
inline constexpr std::array<std::uint8_t, 8> kIndexFixedBytes{0, 0, 0, 15, 0, 0, 8, 1};
inline constexpr std::size_t kIndexFixedBytesOffset = 5;
inline constexpr std::size_t kIndexNameOffset = 14;
inline constexpr std::size_t kIndexNameField = 12;
inline constexpr std::size_t kIndexTrailingZeroBytes = 10;
inline constexpr std::size_t kIndexLongestName = 255;  // what the length byte can tell

// The length of a record whose name has `nameLength` bytes (36 up to 12).
constexpr std::size_t indexRecordLength(std::size_t nameLength) {
  return kIndexNameOffset + (nameLength > kIndexNameField ? nameLength : kIndexNameField) + kIndexTrailingZeroBytes;
}

}  // namespace tesselor::iconformat
