#include "platform/output_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tesselor {
namespace {

FileIdentity identityOfStatus(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string refusalDetail(Refusal why, const std::string& path, const std::string& readName) {
  switch (why) {
    case Refusal::NotRegularFile: return path + ": not a regular file";
    case Refusal::ReadByThisRun: return path + ": is " + readName + ", which this run reads; it is not written over";
    case Refusal::AlreadyThere: break;
  }
  return path + ": exists";
}

// The checks of a place once opened (or looked at): what `status` shows.
void refuseUnlessWritable(const std::string& path, const struct stat& status, const ReadFiles& read) {
  if (!S_ISREG(status.st_mode)) throw OutputRefused(Refusal::NotRegularFile, path);
  if (const std::optional<std::string> name = read.nameOf(identityOfStatus(status))) {
    throw OutputRefused(Refusal::ReadByThisRun, path, *name);
  }
}

class DiskSink : public ByteSink {
 public:
  DiskSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~DiskSink() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      const ssize_t done = ::write(fd_, bytes, count);
      if (done < 0) {
        if (errno == EINTR) continue;
        raiseSystemError(errno, path_);
      }
      bytes += done;
      count -= static_cast<std::size_t>(done);
    }
  }
  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) raiseSystemError(errno, path_);
  }

 private:
  int fd_;
  std::string path_;
};

// Writes to a temporary file and renames it over the final name on close.
class ReplacingSink : public ByteSink {
 public:
  ReplacingSink(int fd, std::string temporary, std::string final)
      : fd_(fd), temporary_(std::move(temporary)), final_(std::move(final)) {}
  ~ReplacingSink() override { discard(); }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      const ssize_t done = ::write(fd_, bytes, count);
      if (done < 0) {
        if (errno == EINTR) continue;
        // A file that lost bytes must never take the old one's place, even
        // when close() is called after this failure.
        fail(errno);
      }
      bytes += done;
      count -= static_cast<std::size_t>(done);
    }
  }
  void close() override {
    if (fd_ < 0) {
      if (failure_ != 0) raiseSystemError(failure_, final_);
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
    raiseSystemError(error, final_);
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

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identityOfStatus(status);
}

bool sameDirectory(std::string_view first, std::string_view second) {
  const auto identity = [](std::string_view path) {
    return identityOf(path.empty() ? std::string(".") : withForwardSlashes(path));
  };
  const std::optional<FileIdentity> one = identity(first);
  const std::optional<FileIdentity> other = identity(second);
  return one && other && *one == *other;
}

PlaceKind placeKindOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::lstat(path.c_str(), &status) != 0) return PlaceKind::Nothing;
  if (S_ISREG(status.st_mode)) return PlaceKind::RegularFile;
  if (S_ISLNK(status.st_mode)) return PlaceKind::SymbolicLink;
  if (S_ISDIR(status.st_mode)) return PlaceKind::Directory;
  return PlaceKind::Other;
}

std::optional<std::string> ReadFiles::nameOf(FileIdentity identity) const {
  const auto found = names_.find(identity);
  if (found == names_.end()) return std::nullopt;
  return found->second;
}

OutputRefused::OutputRefused(Refusal why, const std::string& path, const std::string& readName)
    : NumberedError(errorcode::PathFileAccessError, refusalDetail(why, path, readName)),
      why_(why),
      readName_(readName) {}

void checkOutputPlace(const std::string& path, const ReadFiles& read) {
  if (path.empty()) throw NumberedError(errorcode::BadFileName, "an empty file name");
  struct stat status {};
  // A file read is refused as such even behind a symbolic link: the
  // clearer reason.
  if (::stat(path.c_str(), &status) == 0) {
    if (const std::optional<std::string> name = read.nameOf(identityOfStatus(status))) {
      throw OutputRefused(Refusal::ReadByThisRun, path, *name);
    }
  }
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    raiseSystemError(errno, path);
  }
  refuseUnlessWritable(path, status, read);
}

std::unique_ptr<ByteSink> openOutputInPlace(const std::string& path, const ReadFiles& read) {
  // Looked at first, so that no device is even opened.
  checkOutputPlace(path, read);
  // Not emptied on opening: the checks after it may still refuse the file
  // (should the name have been replaced in between). A FIFO is not waited
  // on: without a reader the open fails at once (ENXIO).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) throw OutputRefused(Refusal::NotRegularFile, path);
    raiseSystemError(errno, path);
  }
  auto sink = std::make_unique<DiskSink>(fd, path);
  struct stat status {};
  if (::fstat(fd, &status) != 0) raiseSystemError(errno, path);
  refuseUnlessWritable(path, status, read);
  if (::ftruncate(fd, 0) != 0) raiseSystemError(errno, path);
  // Writes to a regular file never wait; the flag is dropped all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return sink;
}

std::unique_ptr<ByteSink> openOutputReplacing(const std::string& path, const ReadFiles& read) {
  checkOutputPlace(path, read);
  // The new file gets the old one's permissions, or those a new file would
  // get.
  mode_t mode = 0;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A hidden name of its own in the same directory (so the rename cannot
  // cross file systems), unique by mkostemp.
  std::string temporary = directory + "." + base + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) raiseSystemError(errno, path);
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    raiseSystemError(error, path);
  }
  return std::make_unique<ReplacingSink>(fd, std::move(temporary), path);
}

bool removeExactly(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> directoryEntries(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

}  // namespace tesselor
