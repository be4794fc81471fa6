#include "converter/icon_index_writer.h"

#include <array>
#include <cstdint>
#include <vector>

#include "converter/icon_file_writer.h"
#include "converter/icon_format.h"
#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

constexpr std::int32_t kIconSide = iconformat::kIconSide;
constexpr std::int16_t kIconsPerFile = iconformat::kIconsPerFile;
using iconformat::kIndexFixedBytes;
using iconformat::kIndexNameField;
using iconformat::kIndexTrailingZeroBytes;

// Replaces what the buffer held; the length check comes first, so an overlong name leaves the
// previous record untouched.
void appendRecord(std::vector<std::uint8_t>& record, std::int32_t iconX, std::int32_t iconY, std::int16_t iconNumber,
                  const std::string& imageFileName) {
  if (imageFileName.size() > iconformat::kIndexLongestName) throw NumberedError(errorcode::BadFileName);
  record.clear();
  // Low byte first, higher bits dropped: 300 gives 44, 1.
  const auto lowWord = [&record](std::int32_t value) {
    record.push_back(static_cast<std::uint8_t>(value & 0xFF));
    record.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  };
  lowWord(iconX);
  lowWord(iconY);
  record.push_back(static_cast<std::uint8_t>(iconNumber));
  record.insert(record.end(), kIndexFixedBytes.begin(), kIndexFixedBytes.end());
  record.push_back(static_cast<std::uint8_t>(imageFileName.size()));
  record.insert(record.end(), imageFileName.begin(), imageFileName.end());
  // "PICTURE.ico" has 11 characters and gets one zero byte here.
  if (imageFileName.size() < kIndexNameField) record.insert(record.end(), kIndexNameField - imageFileName.size(), 0);
  record.insert(record.end(), kIndexTrailingZeroBytes, 0);
}

// The icons along one edge `extent` long: a row ends (or the index stops)
// once the position, doubled with option S, reaches the extent, so the
// extent / (30 x factor) rounded up, at least one.
std::int32_t iconsAlong(std::int32_t extent, std::int32_t factor) {
  const std::int32_t unit = factor * kIconSide;
  return extent <= unit ? 1 : (extent + unit - 1) / unit;
}

}  // namespace

IndexGrid indexGridOf(const Options& options, const ScanArea& area) {
  // With option S a row ends and the index stops against half the width and
  // height, halves kept; doubling the position instead keeps that exact.
  const std::int32_t factor = options.scale != 0 ? 2 : 1;
  const std::int32_t width = subtract16(area.right, area.left);
  const std::int32_t height = subtract16(area.bottom, area.top);
  IndexGrid grid;
  grid.columns = iconsAlong(width, factor);
  grid.rows = iconsAlong(height, factor);
  grid.records = height <= 0 ? 1 : grid.columns * grid.rows;
  return grid;
}

IconIndexWriter::IconIndexWriter(FileSystem& files) : files_(files) {}

void IconIndexWriter::writeIconIndex(const Options& options, const ScanArea& area, const std::string& baseName) {
  close();
  records_ = 0;
  filesNamed_ = 0;
  firstNames_.clear();
  file_.emplace(files_.createForWriting(baseName + ".TIX"));

  const IndexGrid grid = indexGridOf(options, area);
  std::int16_t iconNumber = 1;
  std::int16_t indexFileCounter = 0;
  std::string imageFileName = baseName + ".ico";
  std::vector<std::uint8_t> record;
  for (std::int32_t k = 0; k < grid.records; ++k) {
    appendRecord(record, grid.xOf(k), grid.yOf(k), iconNumber, imageFileName);
    file_->write(record);
    noteRecord(imageFileName);
    iconNumber = add16(iconNumber, 1);
    if (iconNumber > kIconsPerFile) {
      // The same counters as the icon files: each record names the file
      // that holds its icon.
      indexFileCounter = nextFileCounter(baseName, indexFileCounter);
      imageFileName = numberedName(baseName, indexFileCounter, ".ICO");
      iconNumber = 1;
    }
  }
}

void IconIndexWriter::noteRecord(const std::string& imageFileName) {
  ++records_;
  // The count is tested first because lastName_ survives from an earlier index and could equal the
  // new first name.
  if (filesNamed_ > 0 && imageFileName == lastName_) return;
  ++filesNamed_;
  if (firstNames_.size() < 2) firstNames_.push_back(imageFileName);
  lastName_ = imageFileName;
}

std::vector<std::string> IconIndexWriter::someFileNames() const {
  std::vector<std::string> names = firstNames_;
  // Five files give the first two, dots and the last; three give all their names without dots.
  if (filesNamed_ > 3) names.push_back("...");
  if (filesNamed_ > 2) names.push_back(lastName_);
  return names;
}

void IconIndexWriter::close() {
  if (!file_) return;
  // Moved out before closing, so if close() throws, file_ is already empty and a later call does
  // nothing.
  OutputFile file = std::move(*file_);
  file_.reset();
  file.close();
}

}  // namespace tesselor
