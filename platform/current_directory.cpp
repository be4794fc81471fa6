#include "platform/current_directory.h"

#include <fcntl.h>
#include <unistd.h>

namespace tesselor {

// O_PATH: a directory that may be searched but not read can still be
// returned to.
StartingDirectory::StartingDirectory() : directory_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

StartingDirectory::~StartingDirectory() {
  if (directory_ >= 0) ::close(directory_);
}

bool StartingDirectory::returnTo() const { return directory_ >= 0 && ::fchdir(directory_) == 0; }

}  // namespace tesselor
