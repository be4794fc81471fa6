#pragma once
// FileSystem on the real disk, through POSIX calls. Relative names are taken
// from the current directory.

#include "platform/file_system.h"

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
};

}  // namespace tesselor
