#include "tixview/icon_directory.h"

#include "platform/numbered_error.h"
#include "tixview/icon_index.h"

namespace tesselor::tixview {
namespace {

[[noreturn]] void fail(const std::string& shownName, const std::string& why) {
  throw ViewError("tixview: " + shownName + ": " + why);
}

const std::string kLinkOut = "no such file (a symbolic link out of the index's directory is not followed)";

}  // namespace

bool isPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IconFile::readIcon(int number, std::span<std::uint8_t, iconformat::kIconBytes> icon,
                        const std::string& shownName) {
  const std::uint64_t offset = iconformat::kIconBytes * static_cast<std::uint64_t>(number);
  try {
    return source_->readAt(offset, icon) == icon.size();
  } catch (const NumberedError& error) {
    fail(shownName, error.what());
  }
}

IconDirectory::IconDirectory(FileSystem& files, const std::string& path) : files_(files), path_(path) {
  try {
    for (const std::string& name : files_.listDirectory(path_)) names_.add(name);
  } catch (const NumberedError& error) {
    fail(shownTypedName(path_.empty() ? "." : path_), error.what());
  }
}

std::string IconDirectory::pathOf(const std::string& name) const {
  if (path_.empty()) return name;
  return path_.ends_with('/') ? path_ + name : path_ + "/" + name;
}

std::optional<std::string> IconDirectory::find(const std::string& name) const { return names_.find(name); }

std::optional<IconFile> IconDirectory::open(const std::string& onDisk, const std::string& shownName,
                                            std::string& whyMissing) {
  // Only a regular file is opened at all, so no FIFO or device is waited on
  // or touched; a file that is none, or a link, is looked at again below.
  const auto openRegular = [&](const std::string& name) -> std::optional<IconFile> {
    try {
      return IconFile(files_.openExactly(pathOf(name)));
    } catch (const NumberedError& error) {
      if (error.code() == errorcode::FileNotFound) {
        whyMissing = "no such file";
      } else if (error.code() == errorcode::PathFileAccessError) {
        whyMissing = "no such file (not a regular file)";
      } else {
        fail(shownName, error.what());
      }
    }
    return std::nullopt;
  };
  if (std::optional<IconFile> file = openRegular(onDisk)) return file;
  // A symbolic link is followed one step, to a plain name of the directory;
  // a link after that step is no regular file.
  const std::optional<std::string> target = files_.linkTarget(pathOf(onDisk));
  if (!target) return std::nullopt;
  if (!isPlainName(*target)) {
    whyMissing = kLinkOut;
    return std::nullopt;
  }
  return openRegular(*target);
}

}  // namespace tesselor::tixview
