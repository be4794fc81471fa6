#pragma once
// Finding and reading the icon index a run shows: found by the lookup rule
// every program uses, a regular file of at most kLargestIndexBytes, read
// whole and split into its records.

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "tixview/icon_index.h"

namespace tesselor::tixview {

// A real index is at most a few kilobytes (a record per icon of a 640 x 480
// screen); a file far larger is not one, and is not read.
inline constexpr std::uint64_t kLargestIndexBytes = std::uint64_t{16} << 20;

struct LoadedIndex {
  std::string shownName;  // as typed, for messages
  std::string path;       // as found on disk
  std::string directory;  // the directory it lies in ("" for the current one)
  std::string baseName;   // its name within that directory, as on disk
  IconIndex index;        // at least one record
};

// Raises ViewError, naming the file as typed, for an index that is missing,
// no regular file, too large, unreadable, cut short or without records.
LoadedIndex loadIndex(FileSystem& files, const std::string& typedName);

}  // namespace tesselor::tixview
