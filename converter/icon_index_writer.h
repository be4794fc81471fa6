#pragma once
// IconIndexWriter: the icon index file, one record per icon, derived from the
// scan area's size and the icon image files' naming and 60-icon split.

#include <optional>
#include <string>

#include "platform/output_file.h"

namespace tesselor {

class FileSystem;
struct Options;
struct ScanArea;

class IconIndexWriter {
 public:
  explicit IconIndexWriter(FileSystem& files);

  void writeIconIndex(const Options& options, const ScanArea& area, const std::string& baseName);
  // Closes the index file, which stays open until the program ends.
  void close();

 private:
  FileSystem& files_;
  std::optional<OutputFile> file_;
};

}  // namespace tesselor
