#include "platform/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/numbered_error.h"
#include "platform/output_place.h"

namespace tesselor {
namespace {

// Whether anything has this name (a link is not followed). A name longer
// than the system takes raises 64, never "not found".
bool pathExists(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENAMETOOLONG) raiseSystemError(errno, path);
  return false;
}

// Of the entries of `directory` whose names equal `part` but for case, the
// first in byte order: the same file whatever order the listing comes in, so
// every program picks the same one.
std::optional<std::string> findInDirectory(const std::string& directory, std::string_view part) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  CaseBlindNames names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (sameIgnoringCase(candidate, part)) names.add(candidate);
  }
  ::closedir(dir);
  return names.find(part);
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
  DiskSource(int fd, std::uint64_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
  ~DiskSource() override { ::close(fd_); }
  std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
    while (true) {
      ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) raiseSystemError(errno, path_);
    }
  }
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t got = 0;
    while (got < into.size()) {
      const std::uint64_t at = offset + got;
      if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
      const ssize_t n = ::pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raiseSystemError(errno, path_);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }
  std::uint64_t skipHole() override {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return 0;
    off_t data = ::lseek(fd_, here, SEEK_DATA);
    // No data after here: the rest of the file is one hole.
    if (data < 0 && errno == ENXIO) data = ::lseek(fd_, 0, SEEK_END);
    return data > here ? static_cast<std::uint64_t>(data - here) : 0;
  }

 private:
  int fd_;
  std::uint64_t size_;
  std::string path_;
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
    if (full.empty()) throw NumberedError(errorcode::BadFileName, "an empty file name");
    if (!directoryThere) throw NumberedError(errorcode::PathNotFound, full.substr(0, slash) + ": no such directory");
    throw NumberedError(errorcode::FileNotFound, full + ": no such file");
  }
  // Only a regular file is read; anything else (a directory, a FIFO, a
  // device, a link to one) is no file at all. It is never opened, so nothing
  // can block; the open itself does not wait either, should the name have
  // been replaced by a FIFO in between, and what was opened is checked again.
  struct stat info {};
  if (::stat(path->c_str(), &info) != 0) {
    if (errno != ENOENT) raiseSystemError(errno, *path);
    throw NumberedError(errorcode::FileNotFound, *path + ": a symbolic link to nothing");
  }
  if (!S_ISREG(info.st_mode)) throw NumberedError(errorcode::FileNotFound, *path + ": not a regular file");
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) raiseSystemError(errno, *path);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::FileNotFound, *path + ": not a regular file");
  }
  read_.add({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}, *path);
  // Reads of a regular file never wait; the flag is dropped all the same so
  // that a read means what it says.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(info.st_size), *path);
}

std::unique_ptr<ByteSource> DiskFileSystem::openExactly(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (path.empty()) throw NumberedError(errorcode::BadFileName, "an empty file name");
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) raiseSystemError(errno, path);
  if (!S_ISREG(info.st_mode)) throw NumberedError(errorcode::PathFileAccessError, path + ": not a regular file");
  // The checks after opening see the file that was opened, should the name
  // have been replaced in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) throw NumberedError(errorcode::PathFileAccessError, path + ": not a regular file");
    raiseSystemError(errno, path);
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::PathFileAccessError, path + ": not a regular file");
  }
  read_.add({static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)}, path);
  // Reads of a regular file never wait, with O_NONBLOCK or without.
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(info.st_size), path);
}

std::optional<std::string> DiskFileSystem::linkTarget(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  // A link longer than it said when it was looked at is cut here; it then
  // names no plain file of its directory.
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::vector<std::string> DiskFileSystem::listDirectory(std::string_view directory) {
  const std::string path = withForwardSlashes(directory);
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT)
      throw NumberedError(errorcode::PathNotFound, (path.empty() ? "." : path) + ": no such directory");
    raiseSystemError(errno, path.empty() ? "." : path);
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::unique_ptr<ByteSink> DiskFileSystem::createForWriting(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  // Only a regular file that this run does not read: a symbolic link is
  // never followed (no output lands outside the current directory), a FIFO
  // never waited on, a device never written into (error 75).
  return openOutputInPlace(path, read_);
}

std::unique_ptr<ByteSink> DiskFileSystem::createReplacing(std::string_view name) {
  // The file read keeps its bytes (the new one is another file, renamed over
  // the name), so a replacement may take the place of a file read.
  return openOutputReplacing(withForwardSlashes(name), ReadFiles{});
}

void DiskFileSystem::removeFile(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path) throw NumberedError(errorcode::FileNotFound, withForwardSlashes(name) + ": no such file");
  if (::unlink(path->c_str()) != 0) raiseSystemError(errno, *path);
}

}  // namespace tesselor
