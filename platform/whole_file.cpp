#include "platform/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/process_owner.h"

namespace tesselor {
namespace {

// The named temporary file, for the signal handler: a run stopped by
// Ctrl-C, SIGTERM or SIGHUP while writing leaves nothing behind. One at a
// time per process.
char pendingName[4096];

void removePendingAndStop(int signalNumber) {
  if (pendingName[0] != '\0') ::unlink(pendingName);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, an ending signal removes the file first. A signal that
// was ignored stays ignored (`nohup`), and each signal's earlier handling
// comes back at the end.
class PendingFile {
 public:
  explicit PendingFile(const std::string& name) : name_(name) {
    if (name.size() < sizeof pendingName) std::memcpy(pendingName, name.c_str(), name.size() + 1);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction removing {};
      removing.sa_handler = removePendingAndStop;
      ::sigemptyset(&removing.sa_mask);
      ::sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &removing, nullptr);
    }
  }
  ~PendingFile() {
    if (!kept_) ::unlink(name_.c_str());
    pendingName[0] = '\0';
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  void keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
  struct sigaction saved_[std::size(kEndingSignals)]{};
};

namespace {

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

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool allOf(std::string_view text, std::string_view characters) {
  return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string randomPart() {
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Unique within the process all the same: a counter and the time.
    static std::atomic<unsigned> counter{0};
    const auto mixed = static_cast<std::uint64_t>(::time(nullptr)) * 1000003u + counter++;
    std::memcpy(bytes, &mixed, sizeof bytes);
  }
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(kHexDigits[byte >> 4]);
    text.push_back(kHexDigits[byte & 15]);
  }
  return text;
}

// The owner a temporary file's name tells, if it is one of `program`'s.
std::optional<ProcessOwner> ownerOf(std::string_view name, std::string_view program) {
  std::string start(1, '.');
  start.append(program).push_back('-');
  constexpr std::string_view end = ".tmp";
  if (name.size() <= start.size() + end.size() || !name.starts_with(start) || !name.ends_with(end)) return std::nullopt;
  std::string_view middle = name.substr(start.size(), name.size() - start.size() - end.size());
  std::vector<std::string_view> parts;
  for (std::size_t dash; (dash = middle.find('-')) != std::string_view::npos; middle.remove_prefix(dash + 1)) {
    parts.push_back(middle.substr(0, dash));
  }
  parts.push_back(middle);
  if (parts.size() != 5 || parts[0].size() != 32 || !allOf(parts[0], kHexDigits) || !allOf(parts[1], kDigits) ||
      !allOf(parts[2], kDigits) || parts[2].size() > 10 || !allOf(parts[3], kDigits) || parts[4].size() != 16 ||
      !allOf(parts[4], kHexDigits)) {
    return std::nullopt;
  }
  return ProcessOwner{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(parts[3])};
}

[[noreturn]] void failed(const std::string& path, int error) { raiseSystemError(error, path); }

void writeAll(const std::string& path, int fd, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) failed(path, errno);
    written += static_cast<std::size_t>(count);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) failed(path, errno);
}

// Renames the temporary file `temporary` over `path` (Replace) or to `path`
// only where nothing of that name is (Refuse).
void moveIntoPlace(const std::string& temporary, const std::string& path, Existing existing, const ReadFiles& read) {
  if (existing == Existing::Refuse) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) throw OutputRefused(Refusal::AlreadyThere, path);
    if (errno != EINVAL && errno != ENOSYS) failed(path, errno);
    // A file system without the no-replace rename: checked, then renamed.
    if (placeKindOf(path) != PlaceKind::Nothing) throw OutputRefused(Refusal::AlreadyThere, path);
  }
  // Checked again at the last moment: the place may have changed since.
  checkOutputPlace(path, read);
  if (::rename(temporary.c_str(), path.c_str()) != 0) failed(path, errno);
}

}  // namespace

bool isTemporaryName(std::string_view name, std::string_view program) { return ownerOf(name, program).has_value(); }

std::string ownTemporaryName(std::string_view program) {
  const ProcessOwner here = thisProcess();
  const std::string& processId = here.processId;
  // Parts /proc does not tell are zeros: such a name never proves itself
  // stale to another run.
  const std::string boot = here.boot.empty() ? std::string(32, '0') : here.boot;
  const std::string space = here.pidNamespace.empty() ? std::string("0") : here.pidNamespace;
  const std::string started = here.startTime.empty() ? std::string("0") : here.startTime;
  std::string name(1, '.');
  for (const std::string_view part : {program, std::string_view(boot), std::string_view(space),
                                      std::string_view(processId), std::string_view(started)}) {
    name.append(part).push_back('-');
  }
  return name.append(randomPart()).append(".tmp");
}

int removeStaleTemporaries(const std::string& directory, std::string_view program) {
  int removed = 0;
  for (const std::string& name : directoryEntries(directory)) {
    const std::optional<ProcessOwner> owner = ownerOf(name, program);
    if (!owner || !provedGone(*owner)) continue;
    const std::string path = directory + "/" + name;
    if (placeKindOf(path) == PlaceKind::RegularFile && removeExactly(path)) ++removed;
  }
  return removed;
}

WholeFile::WholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string_view program,
                     Temporary temporary)
    : path_(path), bytes_(bytes), program_(program), directory_(directoryOf(path)) {
  removeStaleTemporaries(directory_, program_);
  if (temporary == Temporary::Unnamed) {
    fd_ = ::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) failed(path_, errno);
  }
  if (fd_ >= 0) {
    writeAll(path_, fd_, bytes_);
  } else {
    writeNamed();
  }
}

WholeFile::~WholeFile() {
  // The unnamed file goes with its descriptor; a named one not published
  // goes with its pending record.
  if (fd_ >= 0) ::close(fd_);
}

void WholeFile::writeNamed() {
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary_ = directory_ + "/" + ownTemporaryName(program_);
    // 0666 under the umask: the same rights as any file the user makes.
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) failed(path_, errno);
  }
  pending_ = std::make_unique<PendingFile>(temporary_);
  Descriptor file(fd);
  writeAll(path_, file.get(), bytes_);
  if (file.close() != 0) failed(path_, errno);
}

void WholeFile::publish(const std::string& path, Existing existing, const ReadFiles& read) {
  path_ = path;
  if (fd_ >= 0 && publishUnnamed(existing, read)) return;
  if (fd_ >= 0) {
    // No /proc to link the unnamed file through: a named one instead.
    ::close(fd_);
    fd_ = -1;
    writeNamed();
  }
  moveIntoPlace(temporary_, path_, existing, read);
  pending_->keep();
}

bool WholeFile::publishUnnamed(Existing existing, const ReadFiles& read) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  int error = 0;
  if (existing == Existing::Refuse) {
    // Linked in under its name, which fails where any file has it.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) == 0) return true;
      error = errno;
      ::unlink(path_.c_str());
      failed(path_, error);
    }
    error = errno;
    if (error == EEXIST) throw OutputRefused(Refusal::AlreadyThere, path_);
  } else {
    // A temporary name only to be renamed over the old file (rename does
    // not take an unnamed one).
    const std::string name = directory_ + "/" + ownTemporaryName(program_);
    PendingFile pending(name);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) failed(path_, errno);
      moveIntoPlace(name, path_, existing, read);
      pending.keep();
      return true;
    }
    error = errno;
  }
  if (error != ENOENT) failed(path_, error);
  return false;
}

void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, Existing existing,
                    const ReadFiles& read, std::string_view program, Temporary temporary) {
  checkOutputPlace(path, read);
  if (existing == Existing::Refuse && placeKindOf(path) != PlaceKind::Nothing) {
    throw OutputRefused(Refusal::AlreadyThere, path);
  }
  WholeFile file(path, bytes, program, temporary);
  file.publish(path, existing, read);
}

}  // namespace tesselor
