#pragma once
// Runs a real binary (build/tesselor, build/tscor) in a directory with the
// given bytes on standard input (not a terminal), and collects what it wrote.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tesselor::testing {

struct ProcessResult {
  int status = -1;     // exit status; 128 + signal when killed
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `program` with `arguments` in `directory`, feeding `input`, with the
// extra environment settings `environment` (NAME=value). Killed after
// `timeoutSeconds`. With `user` 0 or more (and the test run as root) the
// program runs as that user, so that permissions apply to it. The standard
// descriptors in `closed` (0, 1, 2) are closed when the program starts;
// nothing written to a closed one is collected.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory, const std::string& input = "",
                         const std::vector<std::string>& environment = {}, int timeoutSeconds = 60, int user = -1,
                         const std::vector<int>& closed = {});

// The user id of "nobody", for running a program without root's rights.
inline constexpr int kNobody = 65534;

// A fresh, empty directory under the system's temporary directory, removed
// when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  void write(const std::string& name, const std::string& bytes) const;
  std::vector<unsigned char> read(const std::string& name) const;
  // Names of the files in the directory, sorted.
  std::vector<std::string> list() const;

 private:
  std::filesystem::path path_;
};

}  // namespace tesselor::testing
