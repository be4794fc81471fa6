#pragma once
// The directory an index lies in, as tixview reads icon image files from it:
// only by plain names, only regular files, never through a link that leads
// out of it, each icon by one bounded read at its offset.
//
// A name is looked up as every program does: the name exactly as spelled
// when it exists, else of the names that differ from it only in case the
// first in byte order. The directory is listed at most once per run.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/ascii_case.h"

#include "converter/icon_format.h"

namespace tesselor::tixview {

// True for a name that can only mean a file in the directory itself: not
// empty, no "/" or "\" (both separate directories here), no byte 0, not "."
// or "..".
bool isPlainName(std::string_view name);

// An icon image file opened for reading; closes itself.
class IconFile {
 public:
  IconFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  IconFile(IconFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  IconFile& operator=(IconFile&&) = delete;
  ~IconFile();
  std::uint64_t size() const { return size_; }
  // Reads icon `number` (at byte 900 x number) into `icon`; false when the
  // file ends before the icon does. Raises ViewError (naming the file as
  // `shownName`) for a read error.
  bool readIcon(int number, std::span<std::uint8_t, iconformat::kIconBytes> icon, const std::string& shownName) const;

 private:
  int fd_;
  std::uint64_t size_;
};

class IconDirectory {
 public:
  // Opens the directory `path` ("" for the current one); ViewError when it
  // cannot be opened.
  explicit IconDirectory(const std::string& path);
  IconDirectory(const IconDirectory&) = delete;
  IconDirectory& operator=(const IconDirectory&) = delete;
  ~IconDirectory();

  // The name a file of the directory is found under, by the lookup rule;
  // nothing when there is none. `name` must be plain.
  std::optional<std::string> find(const std::string& name);

  // Opens the file found under `onDisk` (as find returned it). A symbolic
  // link is followed only to a plain name in the directory, and only one
  // step. Raises ViewError, naming the file as `shownName`, for anything but
  // a regular file ("no such file"), never waiting on a FIFO or a device.
  IconFile open(const std::string& onDisk, const std::string& shownName);

 private:
  void list();

  int fd_;
  bool listed_ = false;
  // Each name as ASCII capitals, with the first in byte order of the names
  // that give it.
  CaseBlindNames names_;
};

}  // namespace tesselor::tixview
