// Fuzz target: tixview's index reader and sheet layout on arbitrary bytes.
// The bytes are an index file; every icon is drawn from bytes of the input
// itself. A record's icon outside its sheet, a sheet beyond the stated
// bounds or any error but ViewError is a failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tixview/icon_directory.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesselor;
  using namespace tesselor::tixview;
  IconIndex index;
  try {
    index = readIconIndex(std::span<const std::uint8_t>(data, size), "FUZZ.TIX");
  } catch (const ViewError&) {
    return 0;
  }
  for (const std::string& name : index.names) {
    const std::string shown = shownIndexName(name);
    for (const char c : shown) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();  // a control byte reached the output
    }
    if (isPlainName(name) && (name.find('/') != std::string::npos || name == "..")) __builtin_trap();
  }
  if (index.records.empty()) return 0;
  SheetLayout layout;
  try {
    layout = layoutSheet(index.records, "FUZZ.TIX");
  } catch (const ViewError&) {
    return 0;
  }
  if (layout.width < iconformat::kIconSide || layout.height < iconformat::kIconSide ||
      layout.width > kLargestSheetSide || layout.height > kLargestSheetSide ||
      std::int64_t{layout.width} * layout.height > kLargestSheetPixels) {
    __builtin_trap();
  }
  // Large sheets are laid out above; drawing them would only slow the run.
  if (std::int64_t{layout.width} * layout.height > (1 << 20)) return 0;
  RgbImage sheet(layout.width, layout.height);
  std::array<std::uint8_t, iconformat::kIconBytes> icon{};
  std::size_t from = 0;
  for (const IconRecord& record : index.records) {
    if (record.x < layout.left || record.y < layout.top ||
        record.x + iconformat::kIconSide > layout.left + layout.width ||
        record.y + iconformat::kIconSide > layout.top + layout.height) {
      __builtin_trap();
    }
    for (std::uint8_t& byte : icon) byte = data[from++ % size];
    drawIcon(sheet, layout, record, icon);
  }
  return 0;
}
