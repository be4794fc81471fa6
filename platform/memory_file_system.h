#pragma once
// FileSystem held in memory, for tests and the fuzz targets: records what was
// read, created and removed, and can be told to fail a write with a chosen
// code after a number of bytes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesselor {

class MemoryFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  void addFile(const std::string& name, Bytes contents);
  void addFile(const std::string& name, std::string_view contents);
  bool contains(const std::string& exactName) const { return files_.contains(exactName); }
  const Bytes& contents(const std::string& exactName) const { return files_.at(exactName); }
  const std::map<std::string, Bytes>& files() const { return files_; }

  // From now on, the write that would take the total bytes written by this
  // file system past `bytes` raises `code` (61 for a full disk).
  void failWritesAfter(std::uint64_t bytes, int code);
  // Creating any file raises `code` (70 for a read-only directory).
  void failCreates(int code) { createFailure_ = code; }

  std::optional<std::string> findExisting(std::string_view name) override;
  std::unique_ptr<ByteSource> openForReading(std::string_view name) override;
  std::unique_ptr<ByteSource> openExactly(std::string_view name) override;
  // Holds no symbolic links.
  std::optional<std::string> linkTarget(std::string_view) override { return std::nullopt; }
  // A directory is there when a file's name begins with it and "/"; the
  // current one always is.
  std::vector<std::string> listDirectory(std::string_view directory) override;
  std::unique_ptr<ByteSink> createForWriting(std::string_view name) override;
  // Writes under `name` + ".part" and moves that over `name` on close; a
  // failure or a missing close removes it.
  std::unique_ptr<ByteSink> createReplacing(std::string_view name) override;
  void removeFile(std::string_view name) override;

  // Used by the sinks this file system hands out.
  void append(const std::string& name, const std::uint8_t* bytes, std::size_t count);
  void rename(const std::string& from, const std::string& to);
  void erase(const std::string& name) { files_.erase(name); }

 private:
  std::map<std::string, Bytes> files_;
  std::uint64_t written_ = 0;
  std::uint64_t writeLimit_ = UINT64_MAX;
  int writeFailure_ = 0;
  int createFailure_ = 0;
};

}  // namespace tesselor
