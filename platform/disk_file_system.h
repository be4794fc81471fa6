#pragma once
// FileSystem on the real disk, through POSIX calls. Relative names are taken
// from the current directory. A file it has opened for reading is never
// created over or replaced (by device and inode: another spelling or a hard
// link of it is refused with error 75, as a FIFO is).

#include "platform/file_system.h"
#include "platform/output_place.h"

namespace tesselor {

class DiskFileSystem : public FileSystem {
 public:
  std::optional<std::string> findExisting(std::string_view name) override;
  std::unique_ptr<ByteSource> openForReading(std::string_view name) override;
  std::unique_ptr<ByteSource> openExactly(std::string_view name) override;
  std::optional<std::string> linkTarget(std::string_view name) override;
  std::vector<std::string> listDirectory(std::string_view directory) override;
  std::unique_ptr<ByteSink> createForWriting(std::string_view name) override;
  std::unique_ptr<ByteSink> createReplacing(std::string_view name) override;
  void removeFile(std::string_view name) override;

 private:
  // Every file opened for reading: none of them is ever written over.
  ReadFiles read_;
};

}  // namespace tesselor
