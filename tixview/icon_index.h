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
#include <vector>

namespace tesselor::tixview {

// What tixview cannot go on with; the message is printed as it is.
class ViewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IconRecord {
  int x = 0;
  int y = 0;
  int iconNumber = 0;
  std::string fileName;
};

// The records of the index file's bytes; `indexName` names the file in the
// messages. Raises ViewError for a record cut short or one whose fixed bytes
// are not those of an icon index record.
std::vector<IconRecord> readIconIndex(std::span<const std::uint8_t> bytes, const std::string& indexName);

}  // namespace tesselor::tixview
