#include "platform/folder_publisher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/process_owner.h"

namespace tesselor {
namespace {

constexpr const char* kOwnerRecord = ".tessprep-owner";
constexpr std::size_t kTokenDigits = 16;

[[noreturn]] void fail(const std::string& path, const std::string& what) {
  throw FolderError(path + ": " + what + ": " + std::strerror(errno));
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory == "." ? name : directory + (directory.back() == '/' ? "" : "/") + name;
}

// A small file's text, read without following a link or waiting; nothing
// when it is not a regular file or cannot be read.
std::optional<std::string> readSmallFile(int directory, const char* name) {
  const int fd = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::string text;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char buffer[512];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096) {
      text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (count < 0) return std::nullopt;
    return text;
  }
  ::close(fd);
  return std::nullopt;
}

std::string freshToken() {
  unsigned char bytes[kTokenDigits / 2];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No random bytes: the process id and the time still make it unique
    // among the live processes.
    const unsigned long long mixed = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                                     static_cast<unsigned long long>(::time(nullptr));
    std::memcpy(bytes, &mixed, sizeof bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 15]);
  }
  return token;
}

// Removes `name` in `parent` with everything in it, the entry `last` (if
// any) after all the others; never follows a link out of the tree. Errors
// leave what cannot be removed.
void removeTree(int parent, const char* name, const char* last = nullptr) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    ::unlinkat(parent, name, 0);
    return;
  }
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
  }
  for (const std::string& entryName : names) {
    if (last != nullptr && entryName == last) continue;
    if (::unlinkat(fd, entryName.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
      removeTree(fd, entryName.c_str());
    }
  }
  if (last != nullptr) ::unlinkat(fd, last, 0);
  ::closedir(listing);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Whether the owner record in `folder` (a temporary folder named with
// `token`) proves its process gone.
bool ownerIsGone(int folder, const std::string& token) {
  const std::optional<std::string> record = readSmallFile(folder, kOwnerRecord);
  if (!record) return false;
  std::string recordedToken;
  ProcessOwner owner;
  std::size_t at = 0;
  while (at < record->size()) {
    const std::size_t end = record->find('\n', at);
    if (end == std::string::npos) return false;  // not whole
    const std::string line = record->substr(at, end - at);
    at = end + 1;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "token") recordedToken = value;
    if (key == "pid") owner.processId = value;
    if (key == "start") owner.startTime = value;
    if (key == "boot") owner.boot = value;
    if (key == "ns") owner.pidNamespace = value;
  }
  // Another boot's or namespace's record, or one /proc could not fill,
  // proves nothing: its folder is left.
  return recordedToken == token && provedGone(owner);
}

// A folder that is empty, or holds only an empty record, loses nothing
// when it goes: a killed process left it between its first steps or its
// last (a live one that loses it makes another).
bool holdsNothing(int folder) {
  DIR* listing = ::fdopendir(::dup(folder));
  if (listing == nullptr) return false;
  bool nothing = true;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    nothing = nothing && name == kOwnerRecord && ::fstatat(folder, kOwnerRecord, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISREG(status.st_mode) && status.st_size == 0;
  }
  ::closedir(listing);
  return nothing;
}

}  // namespace

void makeDirectories(const std::string& path) {
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    const std::string part = path.substr(0, at);
    if (part.empty() || part == "/") continue;
    if (::mkdir(part.c_str(), 0777) == 0) continue;
    if (errno != EEXIST) fail(part, "cannot make the directory");
    struct stat status {};
    if (::stat(part.c_str(), &status) != 0) fail(part, "cannot make the directory");
    if (!S_ISDIR(status.st_mode)) throw FolderError(part + ": exists and is not a directory");
  }
}

FolderPresence folderPresence(const std::string& directory, const std::string& name) {
  struct stat status {};
  if (::lstat(joined(directory, name).c_str(), &status) != 0) return FolderPresence::Missing;
  return S_ISDIR(status.st_mode) ? FolderPresence::Folder : FolderPresence::NotAFolder;
}

bool folderHolds(const std::string& directory, const std::string& name, const std::string& path) {
  char* folder = ::realpath(joined(directory, name).c_str(), nullptr);
  char* file = ::realpath(path.c_str(), nullptr);
  const bool holds = folder != nullptr && file != nullptr &&
                     std::string(file).starts_with(std::string(folder) + (std::string(folder) == "/" ? "" : "/"));
  std::free(folder);
  std::free(file);
  return holds;
}

FolderUnderConstruction::FolderUnderConstruction(const std::string& directory, const std::string& name)
    : directoryPath_(directory), name_(name) {
  directory_ = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) fail(directory, "cannot open the directory");
  // A folder still empty, or holding an empty record, may be taken by
  // another run for one a killed process left: then it is made afresh.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string token = freshToken();
    temporaryName_ = kTemporaryFolderPrefix + token;
    if (::mkdirat(directory_, temporaryName_.c_str(), 0700) != 0) break;
    present_ = true;
    // One write of a few bytes: the record is whole or empty.
    const ProcessOwner owner = thisProcess();
    const std::string record = "token " + token + "\npid " + owner.processId + "\nstart " + owner.startTime +
                               "\nboot " + owner.boot + "\nns " + owner.pidNamespace + "\n";
    const int folder = ::openat(directory_, temporaryName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool made = false;
    if (folder >= 0) {
      const int fd = ::openat(folder, kOwnerRecord, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        made = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
        made = ::close(fd) == 0 && made;
      }
      made = made && ::mkdirat(folder, name.c_str(), 0777) == 0;
      ::close(folder);
    }
    if (made) return;
    const int saved = errno;
    discard();
    errno = saved;
    if (saved != ENOENT) break;
  }
  const int saved = errno;
  ::close(directory_);
  directory_ = -1;
  errno = saved;
  fail(joined(directory, temporaryName_), "cannot make the folder");
}

FolderUnderConstruction::~FolderUnderConstruction() {
  discard();
  if (directory_ >= 0) ::close(directory_);
}

void FolderUnderConstruction::enter() {
  const std::string inner = temporaryName_ + "/" + name_;
  const int fd = ::openat(directory_, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fchdir(fd) != 0) {
    if (fd >= 0) ::close(fd);
    fail(joined(directoryPath_, inner), "cannot enter the folder");
  }
  ::close(fd);
}

bool FolderUnderConstruction::publish(ExistingFolder existing) {
  const std::string inner = temporaryName_ + "/" + name_;
  if (::renameat2(directory_, inner.c_str(), directory_, name_.c_str(), RENAME_NOREPLACE) == 0) {
    discard();
    return true;
  }
  if (errno != EEXIST && errno != ENOTEMPTY) fail(joined(directoryPath_, name_), "cannot rename the folder into place");
  struct stat status {};
  if (::fstatat(directory_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode)) {
    throw FolderError(joined(directoryPath_, name_) + ": exists and is not a folder; it is left as it is");
  }
  if (existing == ExistingFolder::Refuse) return false;
  if (::renameat2(directory_, inner.c_str(), directory_, name_.c_str(), RENAME_EXCHANGE) != 0) {
    fail(joined(directoryPath_, name_), "cannot put the folder in the old one's place");
  }
  // The old folder is now inside the temporary one, and goes with it.
  discard();
  return true;
}

void FolderUnderConstruction::discard() {
  if (!present_) return;
  // The record last, so that what is left is proved abandoned to the end.
  removeTree(directory_, temporaryName_.c_str(), kOwnerRecord);
  present_ = false;
}

int removeAbandonedFolders(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = ::fdopendir(::dup(fd));
  std::vector<std::string> candidates;
  const std::string prefix = kTemporaryFolderPrefix;
  if (listing != nullptr) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name.size() == prefix.size() + kTokenDigits && name.compare(0, prefix.size(), prefix) == 0) {
        candidates.push_back(name);
      }
    }
    ::closedir(listing);
  }
  int removed = 0;
  for (const std::string& name : candidates) {
    const int folder = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    const bool gone = ownerIsGone(folder, name.substr(prefix.size())) || holdsNothing(folder);
    ::close(folder);
    if (!gone) continue;
    removeTree(fd, name.c_str(), kOwnerRecord);
    ++removed;
  }
  ::close(fd);
  return removed;
}

}  // namespace tesselor
