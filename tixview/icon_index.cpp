/*
 * Parses an icon index, a run of variable-length records with no header or count, into positions,
 * icon numbers and file names. Each name is stored once, and records refer to it by its place in
 * the list. A malformed record throws, so no partial index is returned.
 */
#include "tixview/icon_index.h"

#include <algorithm>
#include <unordered_map>

#include "converter/icon_format.h"
#include "screen/code_page_437.h"

namespace tesselor::tixview {

using namespace iconformat;

IconIndex readIconIndex(std::span<const std::uint8_t> bytes, const std::string& shownIndexName) {
  IconIndex index;
  std::unordered_map<std::string, std::size_t> ids;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    const std::string where = shownIndexName + ": record " + std::to_string(index.records.size() + 1);
    // The fixed bytes and the name's length lie before the name, so they are read only once this
    // many bytes are known to be there.
    if (left < kIndexNameOffset) {
      throw ViewError(where + " is cut short (" + std::to_string(left) + " bytes left, at least " +
                      std::to_string(kIndexNameOffset) + " needed)");
    }
    const std::uint8_t* record = bytes.data() + at;
    if (!std::equal(kIndexFixedBytes.begin(), kIndexFixedBytes.end(), record + kIndexFixedBytesOffset)) {
      throw ViewError(where + " (at byte " + std::to_string(at) + ") is not an icon index record");
    }
    const std::size_t nameLength = record[kIndexNameOffset - 1];
    const std::size_t length = indexRecordLength(nameLength);
    if (left < length) {
      throw ViewError(where + " is cut short (" + std::to_string(left) + " bytes left, " + std::to_string(length) +
                      " needed)");
    }
    std::string name(reinterpret_cast<const char*>(record + kIndexNameOffset), nameLength);
    // A new name gets the list's present size as its id, which is where the next line puts it; a
    // repeated name keeps its first id.
    const auto [found, added] = ids.try_emplace(std::move(name), index.names.size());
    if (added) index.names.push_back(found->first);
    // Coordinates are low byte first: 44 then 1 gives 44 + 256 = 300.
    index.records.push_back(
        IconRecord{record[0] | (record[1] << 8), record[2] | (record[3] << 8), record[4], found->second});
    at += length;
  }
  return index;
}

std::string shownIndexName(std::string_view name) {
  std::string shown;
  appendUtf8(shown, name);
  return shown;
}

std::string shownTypedName(std::string_view name) { return withControlGlyphs(name); }

}  // namespace tesselor::tixview
