#pragma once
// What kind of file a name given as an input is, found without opening it,
// and a regular file opened for reading in a way that never blocks: a FIFO
// or a device put in its place is refused, not waited on.

#include <cstdint>
#include <string>

namespace tesselor {

enum class InputKind { Missing, RegularFile, Directory, Other };

struct InputStatus {
  InputKind kind = InputKind::Missing;
  std::uint64_t size = 0;
  int error = 0;  // errno, for Missing
};

// Follows symbolic links (a link to a picture is a picture).
InputStatus inputStatus(const std::string& path);

// A descriptor open for reading on `path`, which must be a regular file;
// -1 with errno set otherwise (ENODEV for anything but a regular file).
// Opened without blocking (a FIFO swapped in after a check is not waited
// on), then set to blocking reads; closed on exec.
int openRegularFileForReading(const std::string& path);

// Up to `count` bytes from the start of the regular file `path` (fewer,
// or none, for a shorter, missing or irregular one).
std::string regularFileStart(const std::string& path, std::size_t count);

}  // namespace tesselor
