#pragma once
// DirectoryLock: a brief exclusive lock (flock) on a directory itself, with
// no lock file, for runs that choose file names in one directory side by
// side: while one holds it, another waits to look at the names. Where the
// directory cannot be opened or locked, nothing is held and the run goes on
// as before (the names are still checked where they are taken).

#include <string>

namespace tesselor {

class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace tesselor
