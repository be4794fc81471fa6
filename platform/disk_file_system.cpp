#include "platform/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/numbered_error.h"

namespace tesselor {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `part` but for case.
std::optional<std::string> findInDirectory(const std::string& directory, std::string_view part) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    if (sameIgnoringCase(entry->d_name, part)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Splits at "/" keeping empty leading part for absolute paths.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

class DiskSource : public ByteSource {
 public:
  DiskSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~DiskSource() override { ::close(fd_); }
  std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
    while (true) {
      ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) raiseSystemError(errno);
    }
  }
  std::uint64_t size() const override { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

class DiskSink : public ByteSink {
 public:
  explicit DiskSink(int fd) : fd_(fd) {}
  ~DiskSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      ssize_t done = ::write(fd_, bytes, count);
      if (done < 0) {
        if (errno == EINTR) continue;
        raiseSystemError(errno);
      }
      bytes += done;
      count -= static_cast<std::size_t>(done);
    }
  }
  void close() override {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raiseSystemError(errno);
  }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> DiskFileSystem::findExisting(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (path.empty()) return std::nullopt;
  if (pathExists(path)) return path;
  std::string resolved;
  const std::vector<std::string> parts = splitPath(path);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (i > 0) resolved += '/';
    if (part.empty() || part == "." || part == "..") {
      resolved += part;
      continue;
    }
    const std::string exact = resolved + part;
    if (pathExists(exact)) {
      resolved = exact;
      continue;
    }
    std::optional<std::string> match = findInDirectory(resolved, part);
    if (!match) return std::nullopt;
    resolved += *match;
  }
  return resolved;
}

std::unique_ptr<ByteSource> DiskFileSystem::openForReading(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path) {
    // A missing directory on the way is "Path not found", a missing file
    // "File not found".
    std::string full = withForwardSlashes(name);
    std::size_t slash = full.rfind('/');
    bool directoryThere = slash == std::string::npos || slash == 0 || findExisting(full.substr(0, slash));
    throw NumberedError(full.empty()     ? errorcode::BadFileName
                        : directoryThere ? errorcode::FileNotFound
                                         : errorcode::PathNotFound);
  }
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) raiseSystemError(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    raiseSystemError(error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::PathFileAccessError);
  }
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<ByteSink> DiskFileSystem::createForWriting(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (path.empty()) throw NumberedError(errorcode::BadFileName);
  // A symbolic link in the output's place is refused (error 75), never
  // followed: no output lands outside the current directory.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) raiseSystemError(errno);
  return std::make_unique<DiskSink>(fd);
}

void DiskFileSystem::removeFile(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path) throw NumberedError(errorcode::FileNotFound);
  if (::unlink(path->c_str()) != 0) raiseSystemError(errno);
}

}  // namespace tesselor
