/*
 * Tells what a path names, and opens or samples it only when it is a regular file. The opener
 * judges the descriptor it holds, not an earlier answer about the path, which may name something
 * else by then.
 */
#include "platform/input_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tesselor {

InputStatus inputStatus(const std::string& path) {
  struct stat status {};
  InputStatus result;
  // Follows links, so a link to a directory counts as a directory.
  if (::stat(path.c_str(), &status) != 0) {
    result.error = errno;
    return result;
  }
  result.kind = S_ISREG(status.st_mode)   ? InputKind::RegularFile
                : S_ISDIR(status.st_mode) ? InputKind::Directory
                                          : InputKind::Other;
  result.size = static_cast<std::uint64_t>(status.st_size);
  return result;
}

int openRegularFileForReading(const std::string& path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; O_NOCTTY:
  // a terminal never becomes the controlling one.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    // Set after close(), which may change errno; a failed fstat ends here too.
    errno = ENODEV;
    return -1;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Clears only O_NONBLOCK, needed just for the open; the other flags stay.
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

std::string regularFileStart(const std::string& path, std::size_t count) {
  const int descriptor = openRegularFileForReading(path);
  if (descriptor < 0) return {};
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = ::pread(descriptor, bytes.data() + filled, count - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    // End of file or an error keeps what came before: with count 512 and a 100-byte file, the
    // second pread gives 0 and 100 bytes are returned.
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  bytes.resize(filled);
  return bytes;
}

}  // namespace tesselor
