#include "prepare/replacing_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// The temporary file's name, for the signal handler: a run stopped by
// Ctrl-C while writing leaves nothing behind.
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

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw PrepareError(path + ": cannot write: " + std::strerror(error));
}

}  // namespace

void replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string directory = directoryOf(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = directory + "/.tessprep-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    // 0666 under the umask: the same rights as any file the user makes.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) cannotWrite(path, errno);
  }
  PendingFile pending(temporary);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      ::close(fd);
      cannotWrite(path, error);
    }
    written += static_cast<std::size_t>(count);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int error = errno;
    ::close(fd);
    cannotWrite(path, error);
  }
  if (::close(fd) != 0) cannotWrite(path, errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) cannotWrite(path, errno);
  pending.keep();
}

}  // namespace tesselor::prepare
