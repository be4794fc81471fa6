#pragma once
// The thin file layer both programs use. Names may separate directories with
// "\" (as typed on DOS) or "/". A file opened for reading is found whatever
// the case of its name on disk (the exact name first, else the first in byte
// order of the names that differ from it only in case, each directory matched
// the same way). Only regular files are read: anything else is no file. Every
// failure raises the numbered error of its cause (53 no such file, 61 disk
// full, ...) with a detail naming the file and what failed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselor {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to capacity bytes; 0 only at the end of the file.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // The file's length in bytes when it was opened.
  virtual std::uint64_t size() const = 0;
  // Fills `into` with the file's bytes from `offset` on, wherever the read
  // position stands (it does not move), and returns how many it holds there:
  // fewer only where the file ends, so a file far larger than memory is read
  // only where asked.
  virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // Moves past a hole beginning at the read position (zero bytes a sparse
  // file does not store, which reading would only make up in memory) and
  // returns its length; 0 where none begins or nothing is known of holes.
  virtual std::uint64_t skipHole() { return 0; }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all the bytes or raises the error of the failure.
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
  // Closes the file, raising the error of a failure; later calls do nothing.
  virtual void close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The name under which an existing file is found, separators turned into
  // "/" and each part spelled as on disk; nothing when there is no such file.
  virtual std::optional<std::string> findExisting(std::string_view name) = 0;
  // Opens an existing file for reading; error 53 when there is none.
  virtual std::unique_ptr<ByteSource> openForReading(std::string_view name) = 0;
  // Opens exactly `name` (no other case tried) for reading, never through a
  // symbolic link and never waiting: error 53 when there is nothing of that
  // name, 75 when it is anything but a regular file (a link included).
  virtual std::unique_ptr<ByteSource> openExactly(std::string_view name) = 0;
  // What the symbolic link named exactly `name` points to, as written in it;
  // nothing when `name` is no symbolic link.
  virtual std::optional<std::string> linkTarget(std::string_view name) = 0;
  // The names in `directory` ("" for the current one), "." and ".." left
  // out, in no particular order. Raises the error of a directory that cannot
  // be listed (76 when there is none).
  virtual std::vector<std::string> listDirectory(std::string_view directory) = 0;
  // Creates the file under exactly this name, overwriting a regular file
  // that exists. Refused with error 75, and left as it is: anything but a
  // regular file (a symbolic link, a FIFO, a device, a directory) and any
  // file this file system has opened for reading, under whatever name.
  virtual std::unique_ptr<ByteSink> createForWriting(std::string_view name) = 0;
  // A file that takes the place of `name` whole when it is closed: the bytes
  // go to a temporary file beside it, which close() makes lasting and then
  // renames into place, so a reader sees the old file or the new one, never
  // a part. A failure on the way, or no close at all, removes the temporary
  // file and leaves the old one as it was. Anything but a regular file in
  // the place is refused as by createForWriting; a file read may be
  // replaced, since its bytes stay whole for the reader. The default, for file systems
  // no other program reads, writes in place.
  virtual std::unique_ptr<ByteSink> createReplacing(std::string_view name) { return createForWriting(name); }
  // Deletes the file, found whatever its case; error 53 when there is none.
  virtual void removeFile(std::string_view name) = 0;
};

// The name with every "\" turned into "/".
std::string withForwardSlashes(std::string_view name);

}  // namespace tesselor
