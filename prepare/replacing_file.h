#pragma once
// ReplacingFile: tessprep's rules for where the GIF may go, over the one
// safe way to write a file whole (platform/whole_file.h). The output is
// never the picture being read (the same file by device and inode, whatever
// the name's spelling, case or hard link), never anything but a regular
// file (a FIFO, a device, /dev/null, a directory or a symbolic link is left
// as it is), and an existing one, also one whose name differs only in case
// (the converter's lookup would take either), is replaced only when asked
// (--force). A replaced file's other-case names are removed with it, so one
// file of that name remains.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace tesselor::prepare {

using tesselor::Existing;
using tesselor::Temporary;

// Throws PrepareError naming `outputPath` when the output may not be
// written: it is the input, it is not a regular file, or it exists (under
// this name or another case of it) and `existing` is Refuse. A missing
// output passes.
void checkOutputPlace(const std::string& inputPath, const std::string& outputPath, Existing existing);

// Writes `bytes` as `path`, checking the place again at the moment it is
// taken. Throws PrepareError naming `path` with the system's reason (no
// such directory, permission denied, disk full, ...) or the check's, after
// removing whatever it made. Temporary::Named skips the unnamed file (the
// fallback, also for tests).
//
// The bytes are written first; the name is then taken in one brief step
// under a lock on the directory (flock, no lock file), in which
// `confirmName`, when given, may choose the name again from the directory
// as it is then (another run's names may have appeared since it was
// planned). Returns the name written.
std::string replaceFile(const std::string& inputPath, const std::string& path, const std::vector<std::uint8_t>& bytes,
                        Existing existing, Temporary temporary = Temporary::Unnamed,
                        const std::function<std::string()>& confirmName = {});

// The program name its temporary files carry (".tessprep-....tmp").
inline constexpr const char* kTemporaryOwner = "tessprep";

}  // namespace tesselor::prepare
