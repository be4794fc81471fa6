#pragma once
// IconIndexWriter: the icon index file, one record per icon, derived from the
// scan area's size and the icon image files' naming and 60-icon split.
//
// Icon index record, n the length of the icon image file name:
//   offset 0       2 bytes     x position, 16-bit little-endian
//   offset 2       2 bytes     y position, 16-bit little-endian
//   offset 4       1 byte      icon number within its file, 1 .. 60
//   offset 5       8 bytes     0 0 0 15 0 0 8 1
//   offset 13      1 byte      n
//   offset 14      n bytes     the name ("PICTURE.ico", later "PICTUR1.ICO")
//   offset 14 + n  12 - n      zero bytes (none when n is 12 or more)
//   then          10 bytes     zero bytes
// 36 bytes when n is at most 12, else 24 + n.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/icon_format.h"
#include "platform/output_file.h"

namespace tesselor {

class FileSystem;
struct Options;
struct ScanArea;

// The icons the index lists, worked out once from option S and the scan
// area, for the index writer and for everything that tells what the index
// holds (the warnings, the end-of-run summary and its preview). A row holds
// the width / 30 icons rounded up (with S the width / 60), at least one;
// there are the height / 30 rows rounded up (with S / 60), at least one.
// Record k (from 0) is in row k / columns, column k % columns. The first
// record is written before any test, so a height of zero or less gives one
// record. Option B plays no part.
struct IndexGrid {
  std::int32_t columns = 1;
  std::int32_t rows = 1;
  std::int32_t records = 1;
  // Where record k puts its icon, in pixels of the converted picture.
  std::int32_t xOf(std::int32_t k) const { return (k % columns) * iconformat::kIconSide; }
  std::int32_t yOf(std::int32_t k) const { return (k / columns) * iconformat::kIconSide; }
};

// The width and height are 16-bit results (error 6 outside them).
IndexGrid indexGridOf(const Options& options, const ScanArea& area);

class IconIndexWriter {
 public:
  explicit IconIndexWriter(FileSystem& files);

  // Creates base name + ".TIX" and writes the records of indexGridOf, row
  // after row from the top, left to right. A file that cannot be created
  // or written raises its numbered error at that moment (61 for a full disk);
  // a name longer than its one length byte can tell (over 255 characters)
  // raises 64 (Bad file name), as the disk itself would refuse such a name.
  void writeIconIndex(const Options& options, const ScanArea& area, const std::string& baseName);
  // Closes the index file, which stays open until the program ends.
  void close();

  // What the index lists: its records, and the icon image files they name
  // (the first two and the last, when there are more than three).
  int recordsWritten() const { return records_; }
  int filesNamed() const { return filesNamed_; }
  std::vector<std::string> someFileNames() const;

 private:
  void noteRecord(const std::string& imageFileName);

  int records_ = 0;
  int filesNamed_ = 0;
  std::vector<std::string> firstNames_;  // at most two
  std::string lastName_;

  FileSystem& files_;
  std::optional<OutputFile> file_;
};

}  // namespace tesselor
