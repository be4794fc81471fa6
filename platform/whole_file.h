#pragma once
// WholeFile: a file that appears under its name whole or not at all. The
// bytes go to an unnamed file (O_TMPFILE) in the target's directory, which is
// linked in under the name (where no file has it) or, to replace a file,
// linked to a temporary name and renamed into place. So the name holds the
// old file or the whole new one, and a run killed on the way (even by
// SIGKILL) leaves no file. Where the file system has no unnamed files, a
// named temporary file is used instead.
//
// A named temporary file carries its owner in its name: the boot, the
// process-number namespace, the process number and that process's start
// time, and a random part. A later run removes one only when that proves it
// stale: the same boot and namespace, and no process of that number and
// start time. Any other file, whatever its name, is left alone.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/output_place.h"

namespace tesselor {

enum class Existing { Refuse, Replace };
enum class Temporary { Unnamed, Named };

class PendingFile;

// The bytes of a file, written and synced beside `path` before it takes the
// name: so the name is taken in one brief step (publish), which a program
// may make under a lock of its own. A file never published is removed.
class WholeFile {
 public:
  // Raises the numbered error of a failure ("PATH: reason"), after
  // removing whatever it made. `bytes` must outlive the WholeFile.
  WholeFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string_view program,
            Temporary temporary = Temporary::Unnamed);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  // Gives the file the name `path`, in the directory of the path it was
  // made for, as writeWholeFile says (refusals included).
  void publish(const std::string& path, Existing existing, const ReadFiles& read);

 private:
  void writeNamed();
  bool publishUnnamed(Existing existing, const ReadFiles& read);

  std::string path_;
  std::span<const std::uint8_t> bytes_;
  std::string program_;
  std::string directory_;
  int fd_ = -1;            // the unnamed file, until published
  std::string temporary_;  // the named one, without unnamed files
  std::unique_ptr<PendingFile> pending_;
};

// Writes `bytes` as `path`, checking the place (checkOutputPlace against
// `read`) at the moment it is taken. With Existing::Refuse a file of that
// name is OutputRefused(Refusal::AlreadyThere); a place refused otherwise is
// OutputRefused as checkOutputPlace raises it. A system failure raises its
// numbered error ("PATH: reason", systemError() set), after removing
// whatever was made. Temporary files are named for `program`
// (".PROGRAM-....tmp"); Temporary::Named skips the unnamed file (the
// fallback, also for tests). Stale temporary files of `program` in the
// directory are removed first.
void writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, Existing existing,
                    const ReadFiles& read, std::string_view program, Temporary temporary = Temporary::Unnamed);

// Whether `name` is a temporary file's name of `program`, of any owner.
bool isTemporaryName(std::string_view name, std::string_view program);

// A temporary file name of this process for `program`, proof of its owner
// included, without a directory.
std::string ownTemporaryName(std::string_view program);

// Removes the temporary files of `program` in `directory` whose names prove
// their owner is gone; returns how many.
int removeStaleTemporaries(const std::string& directory, std::string_view program);

}  // namespace tesselor
