#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tesselor {

void openMissingStandardDescriptors() {
  // In ascending order: open() takes the lowest free descriptor, which is
  // then the closed one being filled.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR);
    // Without /dev/null there is nothing sound to put there; the program
    // then runs as it would have.
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace tesselor
