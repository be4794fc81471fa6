#include "tixview/icon_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tixview/icon_index.h"

namespace tesselor::tixview {
namespace {

[[noreturn]] void fail(const std::string& shownName, const std::string& why) {
  throw ViewError("tixview: " + shownName + ": " + why);
}

}  // namespace

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

IconFile::~IconFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool IconFile::readIcon(int number, std::span<std::uint8_t, iconformat::kIconBytes> icon,
                        const std::string& shownName) const {
  const auto offset = static_cast<off_t>(iconformat::kIconBytes * static_cast<std::size_t>(number));
  std::size_t got = 0;
  while (got < icon.size()) {
    const ssize_t n = ::pread(fd_, icon.data() + got, icon.size() - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(shownName, std::strerror(errno));
    if (n == 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

IconDirectory::IconDirectory(const std::string& path) {
  fd_ = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) fail(shownTypedName(path.empty() ? "." : path), std::strerror(errno));
}

IconDirectory::~IconDirectory() { ::close(fd_); }

void IconDirectory::list() {
  listed_ = true;
  const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* directory = ::fdopendir(listing);
  if (directory == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(directory)) {
    names_.add(entry->d_name);
  }
  ::closedir(directory);
}

std::optional<std::string> IconDirectory::find(const std::string& name) {
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return name;
  if (!listed_) list();
  return names_.find(name);
}

IconFile IconDirectory::open(const std::string& onDisk, const std::string& shownName) {
  std::string name = onDisk;
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(shownName, "no such file");
  if (S_ISLNK(info.st_mode)) {
    char target[256];
    const ssize_t length = ::readlinkat(fd_, name.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target ||
        !isPlainName(std::string_view(target, static_cast<std::size_t>(length)))) {
      fail(shownName, "no such file (a symbolic link out of the index's directory is not followed)");
    }
    name.assign(target, static_cast<std::size_t>(length));
    if (::fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) fail(shownName, "no such file");
  }
  // Only a regular file is opened at all, so no FIFO or device is waited on
  // or touched; the checks after opening see the file that was opened.
  if (!S_ISREG(info.st_mode)) fail(shownName, "no such file (not a regular file)");
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) fail(shownName, "no such file (a symbolic link out of the index's directory is not followed)");
    fail(shownName, std::strerror(errno));
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail(shownName, "no such file (not a regular file)");
  }
  return IconFile(fd, static_cast<std::uint64_t>(info.st_size));
}

}  // namespace tesselor::tixview
