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

namespace tesselor {
namespace {

// Whether anything has this name (a link is not followed). A name longer
// than the system takes raises 64, never "not found".
bool pathExists(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENAMETOOLONG) throw NumberedError(errorcode::BadFileName);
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
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t got = 0;
    while (got < into.size()) {
      const std::uint64_t at = offset + got;
      if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
      const ssize_t n = ::pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) raiseSystemError(errno);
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

// Writes to a temporary file and renames it over the final name on close.
class ReplacingSink : public ByteSink {
 public:
  ReplacingSink(int fd, std::string temporary, std::string final)
      : fd_(fd), temporary_(std::move(temporary)), final_(std::move(final)) {}
  ~ReplacingSink() override { discard(); }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      ssize_t done = ::write(fd_, bytes, count);
      if (done < 0) {
        if (errno == EINTR) continue;
        // A file that lost bytes must never take the old one's place, even
        // when close() is called after this failure.
        failure_ = errno;
        discard();
        raiseSystemError(failure_);
      }
      bytes += done;
      count -= static_cast<std::size_t>(done);
    }
  }
  void close() override {
    if (fd_ < 0) {
      if (failure_ != 0) raiseSystemError(failure_);
      return;
    }
    // On the disk before the rename: after a crash the name holds the old
    // text or the new one, whole.
    if (::fsync(fd_) != 0) fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) fail(errno);
    temporary_.clear();
    syncDirectory();
  }

 private:
  [[noreturn]] void fail(int error) {
    failure_ = error;
    discard();
    raiseSystemError(error);
  }
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  // Makes the rename itself lasting; a directory that cannot be synced
  // still holds the new file.
  void syncDirectory() const {
    const std::size_t slash = final_.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : final_.substr(0, slash + 1);
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
  }

  int fd_;
  std::string temporary_;
  std::string final_;
  int failure_ = 0;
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
  // Only a regular file is read; anything else (a directory, a FIFO, a
  // device, a link to one) is no file at all. It is never opened, so nothing
  // can block; the open itself does not wait either, should the name have
  // been replaced by a FIFO in between, and what was opened is checked again.
  struct stat info {};
  if (::stat(path->c_str(), &info) != 0) {
    if (errno != ENOENT) raiseSystemError(errno);
    throw NumberedError(errorcode::FileNotFound);  // a dangling link
  }
  if (!S_ISREG(info.st_mode)) throw NumberedError(errorcode::FileNotFound);
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) raiseSystemError(errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::FileNotFound);
  }
  // Reads of a regular file never wait; the flag is dropped all the same so
  // that a read means what it says.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<ByteSource> DiskFileSystem::openExactly(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (path.empty()) throw NumberedError(errorcode::BadFileName);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) raiseSystemError(errno);
  if (!S_ISREG(info.st_mode)) throw NumberedError(errorcode::PathFileAccessError);
  // The checks after opening see the file that was opened, should the name
  // have been replaced in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ELOOP) throw NumberedError(errorcode::PathFileAccessError);
    raiseSystemError(errno);
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::PathFileAccessError);
  }
  // Reads of a regular file never wait, with O_NONBLOCK or without.
  return std::make_unique<DiskSource>(fd, static_cast<std::uint64_t>(info.st_size));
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
    if (errno == ENOENT) throw NumberedError(errorcode::PathNotFound);
    raiseSystemError(errno);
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
  if (path.empty()) throw NumberedError(errorcode::BadFileName);
  // A symbolic link in the output's place is refused (error 75), never
  // followed: no output lands outside the current directory. Nor is
  // anything but a regular file written into: a FIFO is not waited on (no
  // reader: ENXIO, 75) and a device is let go once opened.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) raiseSystemError(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw NumberedError(errorcode::PathFileAccessError);
  }
  return std::make_unique<DiskSink>(fd);
}

std::unique_ptr<ByteSink> DiskFileSystem::createReplacing(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (path.empty()) throw NumberedError(errorcode::BadFileName);
  // The new file gets the old one's permissions, or those a new file would
  // get. Anything but a regular file in the place (a FIFO, a directory, a
  // link) is refused and left as it is.
  mode_t mode = 0;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) throw NumberedError(errorcode::PathFileAccessError);
    mode = info.st_mode & 07777;
  } else if (errno == ENOENT) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  } else {
    raiseSystemError(errno);
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name of its own in the same directory (so the rename cannot
  // cross file systems), unique by mkostemp.
  std::string temporary = directory + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) raiseSystemError(errno);
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    raiseSystemError(error);
  }
  return std::make_unique<ReplacingSink>(fd, std::move(temporary), path);
}

void DiskFileSystem::removeFile(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path) throw NumberedError(errorcode::FileNotFound);
  if (::unlink(path->c_str()) != 0) raiseSystemError(errno);
}

}  // namespace tesselor
