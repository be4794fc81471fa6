#include "tixview/icon_index.h"

#include <algorithm>
#include <array>

namespace tesselor::tixview {
namespace {

constexpr std::array<std::uint8_t, 8> kFixedBytes{0, 0, 0, 15, 0, 0, 8, 1};
constexpr std::size_t kNameOffset = 14;

}  // namespace

std::vector<IconRecord> readIconIndex(std::span<const std::uint8_t> bytes, const std::string& indexName) {
  std::vector<IconRecord> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    const std::string where = indexName + ": record " + std::to_string(records.size() + 1);
    if (left < kNameOffset) {
      throw ViewError(where + " is cut short (" + std::to_string(left) + " bytes left, at least " +
                      std::to_string(kNameOffset) + " needed)");
    }
    const std::uint8_t* record = bytes.data() + at;
    if (!std::equal(kFixedBytes.begin(), kFixedBytes.end(), record + 5)) {
      throw ViewError(where + " (at byte " + std::to_string(at) + ") is not an icon index record");
    }
    const std::size_t nameLength = record[13];
    const std::size_t length = 24 + std::max<std::size_t>(nameLength, 12);
    if (left < length) {
      throw ViewError(where + " is cut short (" + std::to_string(left) + " bytes left, " + std::to_string(length) +
                      " needed)");
    }
    IconRecord icon;
    icon.x = record[0] | (record[1] << 8);
    icon.y = record[2] | (record[3] << 8);
    icon.iconNumber = record[4];
    icon.fileName.assign(reinterpret_cast<const char*>(record + kNameOffset), nameLength);
    records.push_back(std::move(icon));
    at += length;
  }
  return records;
}

}  // namespace tesselor::tixview
