#pragma once
// OutputPlace: the one rule for where a program may write a file, and the
// system calls that open it there. An output is only ever a regular file:
// never a symbolic link (not followed, so nothing lands outside the place
// named), never a FIFO or a device (opening never waits, a device is never
// written into), and never a file the run reads, however it is named (by
// device and inode: another spelling, a hard link). A refused place is left
// as it is.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/numbered_error.h"

namespace tesselor {

// A file as the system knows it, whatever its names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The file `path` names, symbolic links followed; nothing where there is
// none (or it cannot be looked at).
std::optional<FileIdentity> identityOf(const std::string& path);

// Whether two directory paths name one directory, however spelled ("", "."
// and "./sub/.." all the current one; a link to it, the same); false when
// either cannot be looked at.
bool sameDirectory(std::string_view first, std::string_view second);

// What lies at `path` itself, a symbolic link not followed.
enum class PlaceKind { Nothing, RegularFile, SymbolicLink, Directory, Other };
PlaceKind placeKindOf(const std::string& path);

// The files a run has read, each under the name it was read by.
class ReadFiles {
 public:
  void add(FileIdentity identity, const std::string& name) { names_.emplace(identity, name); }
  // The name `identity` was read by, if it was read.
  std::optional<std::string> nameOf(FileIdentity identity) const;

 private:
  std::map<FileIdentity, std::string> names_;
};

enum class Refusal { NotRegularFile, ReadByThisRun, AlreadyThere };

// An output place refused: error 75, with a detail that says why
// ("PIC.ico: not a regular file"; "PIC.ico: is PIC.GIF, which this run
// reads; it is not written over"; "PIC.GIF: exists").
class OutputRefused : public NumberedError {
 public:
  OutputRefused(Refusal why, const std::string& path, const std::string& readName = {});
  Refusal why() const noexcept { return why_; }
  // The name the refused file was read by (Refusal::ReadByThisRun).
  const std::string& readName() const noexcept { return readName_; }

 private:
  Refusal why_;
  std::string readName_;
};

// Raises OutputRefused when `path` holds anything but a regular file (a
// symbolic link included) or a file of `read`; nothing there passes. A name
// the system cannot take raises its numbered error.
void checkOutputPlace(const std::string& path, const ReadFiles& read);

// Opens `path` for writing in place: created, or an existing regular file
// emptied, but only once it is known to be one and none of `read` (the
// checks see the file that was opened). Refusals as checkOutputPlace; other
// failures raise the numbered error with "PATH: reason".
std::unique_ptr<ByteSink> openOutputInPlace(const std::string& path, const ReadFiles& read);

// A file that takes the place of `path` whole when closed (a temporary file
// beside it, synced and renamed into place); a failure or no close removes
// the temporary file and leaves the old one. The place is checked as above;
// the new file keeps the old one's permissions.
std::unique_ptr<ByteSink> openOutputReplacing(const std::string& path, const ReadFiles& read);

// Removes exactly `path` (a name just written); false when it could not.
bool removeExactly(const std::string& path);

// The entries of `directory` ("." for the current one), "." and ".." left
// out; empty when it cannot be listed.
std::vector<std::string> directoryEntries(const std::string& directory);

}  // namespace tesselor
