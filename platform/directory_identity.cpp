/*
 * Looks up both paths with stat, which follows links, and compares the directories reached rather
 * than the text.
 */
#include "platform/directory_identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/file_system.h"

namespace tesselor {

bool sameDirectory(std::string_view first, std::string_view second) {
  const auto look = [](std::string_view path, struct stat& info) {
    // stat fails on an empty name, so "" becomes ".".
    const std::string name = path.empty() ? std::string(".") : withForwardSlashes(path);
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  };
  struct stat one {
  }, other{};
  // Inode numbers are unique only within one device, so both must match.
  return look(first, one) && look(second, other) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

}  // namespace tesselor
