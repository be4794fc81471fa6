#pragma once
// Reading an icon index file: a plain run of records, nothing before,
// between or after them.
//
// One record, n the length of the icon image file's name:
//   offset  size  field
//   0       2     x position, 16-bit little-endian
//   2       2     y position, 16-bit little-endian
//   4       1     icon number within its icon image file (1 to 60)
//   5       8     the fixed bytes 0 0 0 15 0 0 8 1
//   13      1     n
//   14      n     the icon image file's name
//   14 + n        12 - n zero bytes when n < 12, then 10 zero bytes
// so a record is 24 + max(n, 12) bytes (36 for names of 12 or fewer).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesselor::tixview {

// What tixview cannot go on with; the message is printed as it is, one line.
class ViewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IconRecord {
  int x = 0;
  int y = 0;
  int iconNumber = 0;
  std::size_t nameId = 0;  // the record's name is IconIndex::names[nameId]
};

struct IconIndex {
  std::vector<IconRecord> records;
  std::vector<std::string> names;  // each distinct name once, in the order first met
};

// The records of the index file's bytes; `shownIndexName` names the file in
// the messages. Raises ViewError for a record cut short or one whose fixed
// bytes are not those of an icon index record.
IconIndex readIconIndex(std::span<const std::uint8_t> bytes, const std::string& shownIndexName);

// A name from an index as the converter's screen shows it: each byte a code
// page 437 character in UTF-8, so that control bytes are glyphs ("\x1b" is
// "←") and reach no terminal.
std::string shownIndexName(std::string_view name);

// A name typed on the command line, its control bytes (0 to 31, 127) shown
// as those glyphs; every other byte as typed.
std::string shownTypedName(std::string_view name);

}  // namespace tesselor::tixview
