#pragma once
// StartingDirectory: the current directory as it was, to come back to. A
// process that works on one job after another, each of which may change
// into a folder of its own (a batch's worker building picture after
// picture's folder), starts each job where it started the first, so that
// the relative names of the next job mean what they meant on the command
// line.

namespace tesselor {

class StartingDirectory {
 public:
  // Notes the current directory (it need not be readable).
  StartingDirectory();
  ~StartingDirectory();
  StartingDirectory(const StartingDirectory&) = delete;
  StartingDirectory& operator=(const StartingDirectory&) = delete;

  // Makes it the current directory again; false when that cannot be done
  // (or it could not be noted).
  [[nodiscard]] bool returnTo() const;

 private:
  int directory_ = -1;
};

}  // namespace tesselor
