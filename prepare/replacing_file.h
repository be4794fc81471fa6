#pragma once
// ReplacingFile: where the GIF may go, and writing it there whole. The
// output is never the picture being read (the same file by device and
// inode, whatever the name's spelling, case or hard link), never anything
// but a regular file (a FIFO, a device, /dev/null, a directory or a
// symbolic link is left as it is), and an existing one is replaced only
// when asked (--force).
//
// The bytes go to an unnamed temporary file (O_TMPFILE) in the target's
// directory, which is linked in under the target's name (no existing file
// is replaced) or, with --force, linked to a unique temporary name only to
// be renamed into place. So the target is either the old file or the whole
// new one, and a run killed on the way (even by SIGKILL) leaves no file.
// Where the file system has no unnamed files, a named temporary file is
// used instead, and every run removes the stale ones of its kind (those of
// a process that no longer runs).

#include <cstdint>
#include <string>
#include <vector>

namespace tesselor::prepare {

enum class Existing { Refuse, Replace };
enum class Temporary { Unnamed, Named };

// Throws PrepareError naming `outputPath` when the output may not be
// written: it is the input, it is not a regular file, or it exists and
// `existing` is Refuse. A missing output passes.
void checkOutputPlace(const std::string& inputPath, const std::string& outputPath, Existing existing);

// Writes `bytes` as `path`, checking the place again at the moment it is
// taken. Throws PrepareError naming `path` with the system's reason (no
// such directory, permission denied, disk full, ...) or the check's, after
// removing whatever it made. Temporary::Named skips the unnamed file (the
// fallback, also for tests).
void replaceFile(const std::string& inputPath, const std::string& path, const std::vector<std::uint8_t>& bytes,
                 Existing existing, Temporary temporary = Temporary::Unnamed);

// The names of this program's temporary files: ".tessprep-PID-N.tmp".
bool isTemporaryName(const std::string& name, long* processId = nullptr);

}  // namespace tesselor::prepare
