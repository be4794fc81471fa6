#pragma once
// The thin file layer both programs use. Names may separate directories with
// "\" (as typed on DOS) or "/". A file opened for reading is found whatever
// the case of its name on disk (the exact name first, else the first in byte
// order of the names that differ from it only in case, each directory matched
// the same way). Only regular files are read: anything else is no file. Every failure raises the
// numbered error of its cause (53 no such file, 61 disk full, ...).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tesselor {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to capacity bytes; 0 only at the end of the file.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // The file's length in bytes when it was opened.
  virtual std::uint64_t size() const = 0;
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
  // Creates the file under exactly this name, overwriting one that exists.
  virtual std::unique_ptr<ByteSink> createForWriting(std::string_view name) = 0;
  // A file that takes the place of `name` whole when it is closed: the bytes
  // go to a temporary file beside it, which close() makes lasting and then
  // renames into place, so a reader sees the old file or the new one, never
  // a part. A failure on the way, or no close at all, removes the temporary
  // file and leaves the old one as it was. An existing `name` that is not a
  // regular file raises 75 and is left alone. The default, for file systems
  // no other program reads, writes in place.
  virtual std::unique_ptr<ByteSink> createReplacing(std::string_view name) { return createForWriting(name); }
  // Deletes the file, found whatever its case; error 53 when there is none.
  virtual void removeFile(std::string_view name) = 0;
};

// The name with every "\" turned into "/".
std::string withForwardSlashes(std::string_view name);

}  // namespace tesselor
