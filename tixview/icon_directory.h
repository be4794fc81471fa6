#pragma once
// The directory an index lies in, as tixview reads icon image files from it
// through the file layer: only by plain names, only regular files, never
// through a link that leads out of it, each icon by one bounded read at its
// offset.
//
// A name is looked up as every program does: the name exactly as spelled
// when it exists, else of the names that differ from it only in case the
// first in byte order. The directory is listed once per run.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "converter/icon_format.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"

namespace tesselor::tixview {

// True for a name that can only mean a file in the directory itself: not
// empty, no "/" or "\" (both separate directories here), no byte 0, not "."
// or "..".
bool isPlainName(std::string_view name);

// An icon image file opened for reading.
class IconFile {
 public:
  explicit IconFile(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  std::uint64_t size() const { return source_->size(); }
  // Reads icon `number` (at byte 900 x number) into `icon`; false when the
  // file ends before the icon does. Raises ViewError (naming the file as
  // `shownName`) for a read error.
  bool readIcon(int number, std::span<std::uint8_t, iconformat::kIconBytes> icon, const std::string& shownName);

 private:
  std::unique_ptr<ByteSource> source_;
};

class IconDirectory {
 public:
  // Lists the directory `path` ("" for the current one) through `files`;
  // ViewError when it cannot be listed.
  IconDirectory(FileSystem& files, const std::string& path);

  // The name a file of the directory is found under, by the lookup rule;
  // nothing when there is none. `name` must be plain.
  std::optional<std::string> find(const std::string& name) const;

  // Opens the file found under `onDisk` (as find returned it). A symbolic
  // link is followed only to a plain name in the directory, and only one
  // step. Anything but a regular file reached so is no file: nothing is
  // returned and `whyMissing` says why ("no such file (not a regular
  // file)"); no FIFO or device is ever waited on. Raises ViewError, naming
  // the file as `shownName`, for a file that is there and cannot be opened.
  std::optional<IconFile> open(const std::string& onDisk, const std::string& shownName, std::string& whyMissing);

  // The path of the directory's file `name`, for the file layer.
  std::string pathOf(const std::string& name) const;

 private:
  FileSystem& files_;
  std::string path_;
  // Each name as ASCII capitals, with the first in byte order of the names
  // that give it.
  CaseBlindNames names_;
};

}  // namespace tesselor::tixview
