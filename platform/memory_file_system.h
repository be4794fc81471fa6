#pragma once
// FileSystem held in memory, for tests and the fuzz targets: records what was
// read, created and removed, and can be told to fail a write with a chosen
// code after a number of bytes. It keeps the disk's rules for outputs: a
// file it has read is never created over, under any of its names (a hard
// link is another name of the same bytes), and a FIFO is neither read nor
// written.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tesselor {

class MemoryFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;

  void addFile(const std::string& name, Bytes contents);
  void addFile(const std::string& name, std::string_view contents);
  // `alias` becomes another name of the file `existing` (a hard link): a
  // write under either name is seen under both.
  void addHardLink(const std::string& existing, const std::string& alias);
  // A FIFO named `name`: found, but no regular file to read or write.
  void addFifo(const std::string& name) { fifos_.insert(name); }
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
  void erase(const std::string& name) {
    files_.erase(name);
    identities_.erase(name);
  }

 private:
  // The file's identity beside its bytes: names sharing one are links.
  std::uint64_t identityFor(const std::string& name);
  void copyToLinks(const std::string& name);
  void checkPlace(const std::string& path);

  std::map<std::string, Bytes> files_;
  std::map<std::string, std::uint64_t> identities_;
  std::uint64_t nextIdentity_ = 1;
  bool linked_ = false;  // any hard link made: writes are copied to the other names
  std::set<std::string> fifos_;
  std::map<std::uint64_t, std::string> read_;  // identity: the name it was read by
  std::uint64_t written_ = 0;
  std::uint64_t writeLimit_ = UINT64_MAX;
  int writeFailure_ = 0;
  int createFailure_ = 0;
};

}  // namespace tesselor
