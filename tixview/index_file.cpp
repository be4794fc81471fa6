#include "tixview/index_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/numbered_error.h"

namespace tesselor::tixview {
namespace {

// The whole index file, found under `path`: a regular file, opened without
// waiting, of at most kLargestIndexBytes.
std::vector<std::uint8_t> readIndexFile(FileSystem& files, const std::string& path, const std::string& shownName) {
  std::unique_ptr<ByteSource> source;
  try {
    source = files.openForReading(path);
  } catch (const NumberedError& error) {
    // The name is there: what cannot be opened as a file is no regular one.
    throw ViewError("tixview: " + shownName + ": " +
                    (error.code() == errorcode::FileNotFound ? "no such file (not a regular file)" : error.what()));
  }
  const std::uint64_t size = source->size();
  if (size > kLargestIndexBytes) {
    throw ViewError("tixview: " + shownName + ": " + std::to_string(size) +
                    " bytes, more than an icon index holds (at most " + std::to_string(kLargestIndexBytes) + ")");
  }
  // Read to the end, which may come before or after the size seen above;
  // never past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  try {
    while (true) {
      if (got == bytes.size()) {
        if (bytes.size() > kLargestIndexBytes) {
          throw ViewError("tixview: " + shownName + ": more than an icon index holds (at most " +
                          std::to_string(kLargestIndexBytes) + " bytes)");
        }
        bytes.resize(std::min<std::size_t>(bytes.size() * 2, kLargestIndexBytes + 1));
      }
      const std::size_t n = source->read(bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const NumberedError& error) {
    throw ViewError("tixview: " + shownName + ": " + error.what());
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

LoadedIndex loadIndex(FileSystem& files, const std::string& typedName) {
  LoadedIndex loaded;
  loaded.shownName = shownTypedName(typedName);
  // The index is found by the lookup rule every program uses; its icon
  // image files are read from the directory it lies in.
  const std::optional<std::string> path = files.findExisting(typedName);
  if (!path) throw ViewError("tixview: " + loaded.shownName + ": no such file");
  loaded.path = *path;
  const std::size_t slash = loaded.path.rfind('/');
  loaded.directory = slash == std::string::npos ? std::string()
                     : slash == 0               ? std::string("/")
                                                : loaded.path.substr(0, slash);
  loaded.baseName = slash == std::string::npos ? loaded.path : loaded.path.substr(slash + 1);
  loaded.index = readIconIndex(readIndexFile(files, loaded.path, loaded.shownName), loaded.shownName);
  if (loaded.index.records.empty()) throw ViewError("tixview: " + loaded.shownName + " holds no icon index records");
  return loaded;
}

}  // namespace tesselor::tixview
