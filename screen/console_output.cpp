/*
 * Calls write again from where the last call stopped, since one call may take only part of the
 * bytes.
 */
#include "screen/console_output.h"

#include <unistd.h>

#include <cerrno>

namespace tesselor {

void writeToConsole(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace tesselor
