#include "tixview/icon_sheet_reader.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

namespace tesselor::tixview {
namespace {

// Icon image files kept open at once; beyond that they are closed and opened
// again when next needed, so that no index runs out of file descriptors.
constexpr std::size_t kOpenFilesKept = 64;

enum class FileState {
  Unread,   // not looked at yet, or closed to keep few open
  Open,     // `file` holds it
  Missing,  // no file to read (its records' icons are blank)
};

// An icon image file the sheet reads, as the index first names it.
struct SheetFile {
  std::string onDisk;  // empty when no file has the name
  std::string shown;
  FileState state = FileState::Unread;
  std::optional<IconFile> file;
  bool noted = false;  // told among the files whose icons are blank
};

class SheetReader {
 public:
  SheetReader(const IconIndex& index, IconDirectory& directory, IconSheet& sheet)
      : index_(index), directory_(directory), sheet_(sheet), fileOfName_(index.names.size(), kNone) {}

  void draw(const IconRecord& record) {
    SheetFile& file = files_[fileOf(record.nameId)];
    if (file.state == FileState::Unread) open(file);
    if (file.state == FileState::Open && file.file->readIcon(record.iconNumber, icon_, file.shown)) {
      sheet_.outOfRangeBytes += drawIcon(sheet_.image, sheet_.layout, record, icon_);
      return;
    }
    if (!file.noted) {
      file.noted = true;
      sheet_.blankFiles.push_back(file.shown + " holds " + std::to_string(file.file->size()) + " bytes");
    }
    ++sheet_.blankIcons;
    drawIcon(sheet_.image, sheet_.layout, record, kBlank);
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  static constexpr std::array<std::uint8_t, iconformat::kIconBytes> kBlank{};

  // The file a name finds. Each name is looked up once; names that find the
  // same file on disk read it as one.
  std::size_t fileOf(std::size_t nameId) {
    std::size_t& which = fileOfName_[nameId];
    if (which != kNone) return which;
    const std::string& name = index_.names[nameId];
    std::string shown = shownIndexName(name);
    if (!isPlainName(name)) {
      throw ViewError("tixview: " + shown +
                      ": not a plain file name; icon image files are read only from the index's own directory");
    }
    const std::optional<std::string> onDisk = directory_.find(name);
    if (!onDisk) {
      // Named as the index names it; its icons are blank.
      sheet_.files.push_back(shown);
      sheet_.blankFiles.push_back(shown + " no such file");
      which = files_.size();
      files_.push_back(SheetFile{"", std::move(shown), FileState::Missing, std::nullopt, true});
      return which;
    }
    const auto [found, added] = fileOnDisk_.try_emplace(*onDisk, files_.size());
    if (added) {
      // Named as on disk, as `ls` shows it.
      sheet_.files.push_back(shownIndexName(*onDisk));
      files_.push_back(SheetFile{*onDisk, std::move(shown), FileState::Unread, std::nullopt, false});
    }
    which = found->second;
    return which;
  }

  void open(SheetFile& file) {
    if (openFiles_ == kOpenFilesKept) {
      for (SheetFile& other : files_) {
        if (other.state == FileState::Open) other.state = FileState::Unread;
        other.file.reset();
      }
      openFiles_ = 0;
    }
    std::string whyMissing;
    file.file = directory_.open(file.onDisk, file.shown, whyMissing);
    if (file.file) {
      file.state = FileState::Open;
      ++openFiles_;
    } else {
      file.state = FileState::Missing;
      file.noted = true;
      sheet_.blankFiles.push_back(file.shown + " " + whyMissing);
    }
  }

  const IconIndex& index_;
  IconDirectory& directory_;
  IconSheet& sheet_;
  std::vector<SheetFile> files_;
  std::unordered_map<std::string, std::size_t> fileOnDisk_;
  std::vector<std::size_t> fileOfName_;
  std::size_t openFiles_ = 0;
  std::array<std::uint8_t, iconformat::kIconBytes> icon_{};
};

}  // namespace

IconSheet readIconSheet(const IconIndex& index, IconDirectory& directory, const std::string& shownIndex) {
  IconSheet sheet;
  sheet.layout = layoutSheet(index.records, shownIndex);
  sheet.image = RgbImage(sheet.layout.width, sheet.layout.height);
  SheetReader reader(index, directory, sheet);
  for (const IconRecord& record : index.records) reader.draw(record);
  return sheet;
}

std::string blankIconsWarning(const IconSheet& sheet, std::size_t icons) {
  constexpr std::size_t kFilesNamed = 4;
  std::string line = "tixview: warning: " + std::to_string(sheet.blankIcons) + " of " + std::to_string(icons) +
                     " icons drawn in colour 0, their icon image files missing or too short: ";
  for (std::size_t i = 0; i < sheet.blankFiles.size() && i < kFilesNamed; ++i) {
    line += (i == 0 ? "" : ", ") + sheet.blankFiles[i];
  }
  if (sheet.blankFiles.size() > kFilesNamed) {
    line += " and " + std::to_string(sheet.blankFiles.size() - kFilesNamed) + " more";
  }
  return line;
}

}  // namespace tesselor::tixview
