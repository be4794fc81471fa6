#include "prepare/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// The named temporary file, for the signal handler: a run stopped by
// Ctrl-C, SIGTERM or SIGHUP while writing leaves nothing behind. One at a
// time: a process writes one picture (a batch runs each in a process of
// its own).
char pendingName[4096];

void removePendingAndStop(int signalNumber) {
  if (pendingName[0] != '\0') ::unlink(pendingName);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class PendingFile {
 public:
  explicit PendingFile(const std::string& name) : name_(name) {
    if (name.size() < sizeof pendingName) std::memcpy(pendingName, name.c_str(), name.size() + 1);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, removePendingAndStop);
  }
  ~PendingFile() {
    if (!kept_) ::unlink(name_.c_str());
    pendingName[0] = '\0';
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::signal(signalNumber, SIG_DFL);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes, checked: a failing close is a failed write.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw PrepareError(path + ": cannot write: " + std::strerror(error));
}

[[noreturn]] void alreadyThere(const std::string& path) {
  throw PrepareError(path + ": exists; give --force to replace it");
}

std::string uniqueTemporaryName(const std::string& directory) {
  static std::atomic<unsigned> counter{0};
  return directory + "/.tessprep-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
}

// Temporary files of processes that no longer run: left by a run killed
// while it held one.
void removeStaleTemporaries(const std::string& directory) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) {
    long processId = 0;
    if (!isTemporaryName(entry->d_name, &processId) || processId == ::getpid()) continue;
    if (processId > 0 && ::kill(static_cast<pid_t>(processId), 0) == 0) continue;
    if (processId > 0 && errno != ESRCH) continue;
    struct stat status {};
    const std::string name = directory + "/" + entry->d_name;
    if (::lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(name.c_str());
  }
  ::closedir(listing);
}

void writeAll(const std::string& path, int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) cannotWrite(path, errno);
    written += static_cast<std::size_t>(count);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) cannotWrite(path, errno);
}

// Renames the temporary file `temporary` over `path` (Replace) or to
// `path` only where nothing of that name is (Refuse).
void moveIntoPlace(const std::string& inputPath, const std::string& temporary, const std::string& path,
                   Existing existing) {
  if (existing == Existing::Refuse) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) alreadyThere(path);
    if (errno != EINVAL && errno != ENOSYS) cannotWrite(path, errno);
    // A file system without the no-replace rename: checked, then renamed.
  }
  // Checked again at the last moment: the place may have changed while the
  // picture was being read.
  checkOutputPlace(inputPath, path, existing);
  if (::rename(temporary.c_str(), path.c_str()) != 0) cannotWrite(path, errno);
}

void writeThroughNamedFile(const std::string& inputPath, const std::string& path,
                           const std::vector<std::uint8_t>& bytes, Existing existing) {
  const std::string directory = directoryOf(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = uniqueTemporaryName(directory);
    // 0666 under the umask: the same rights as any file the user makes.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) cannotWrite(path, errno);
  }
  PendingFile pending(temporary);
  Descriptor file(fd);
  writeAll(path, file.get(), bytes);
  if (file.close() != 0) cannotWrite(path, errno);
  moveIntoPlace(inputPath, temporary, path, existing);
  pending.keep();
}

}  // namespace

bool isTemporaryName(const std::string& name, long* processId) {
  const std::string start = ".tessprep-";
  const std::string end = ".tmp";
  if (name.size() < start.size() + 3 + end.size() || name.compare(0, start.size(), start) != 0 ||
      name.compare(name.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string middle = name.substr(start.size(), name.size() - start.size() - end.size());
  const std::size_t dash = middle.find('-');
  const auto digits = [](const std::string& part) {
    return !part.empty() && part.size() <= 18 && part.find_first_not_of("0123456789") == std::string::npos;
  };
  if (dash == std::string::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return false;
  if (processId != nullptr) *processId = std::stol(middle.substr(0, dash));
  return true;
}

void checkOutputPlace(const std::string& inputPath, const std::string& outputPath, Existing existing) {
  struct stat output {};
  if (::lstat(outputPath.c_str(), &output) != 0) return;
  struct stat input {};
  struct stat target {};
  if (::stat(inputPath.c_str(), &input) == 0 && ::stat(outputPath.c_str(), &target) == 0 &&
      input.st_dev == target.st_dev && input.st_ino == target.st_ino) {
    throw PrepareError(outputPath + ": is the picture being read (" + inputPath +
                       "); a picture is never written over itself");
  }
  if (!S_ISREG(output.st_mode)) {
    throw PrepareError(outputPath + ": exists and is not a regular file; it is left as it is");
  }
  if (existing == Existing::Refuse) alreadyThere(outputPath);
}

void replaceFile(const std::string& inputPath, const std::string& path, const std::vector<std::uint8_t>& bytes,
                 Existing existing, Temporary temporary) {
  const std::string directory = directoryOf(path);
  removeStaleTemporaries(directory);
  if (temporary == Temporary::Unnamed) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) cannotWrite(path, errno);
    if (fd >= 0) {
      Descriptor file(fd);
      writeAll(path, file.get(), bytes);
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (existing == Existing::Refuse) {
        // Linked in under its name, which fails where any file has it.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          if (file.close() == 0) return;
          const int error = errno;
          ::unlink(path.c_str());
          cannotWrite(path, error);
        }
      } else {
        // A unique name only to be renamed over the old file (rename does
        // not take an unnamed one).
        const std::string name = uniqueTemporaryName(directory);
        PendingFile pending(name);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          if (file.close() != 0) cannotWrite(path, errno);
          moveIntoPlace(inputPath, name, path, existing);
          pending.keep();
          return;
        }
      }
      if (errno == EEXIST && existing == Existing::Refuse) alreadyThere(path);
      // No /proc to link through: the named file instead.
      if (errno != ENOENT) cannotWrite(path, errno);
    }
  }
  writeThroughNamedFile(inputPath, path, bytes, existing);
}

}  // namespace tesselor::prepare
