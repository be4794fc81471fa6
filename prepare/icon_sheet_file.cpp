#include "prepare/icon_sheet_file.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "prepare/prepare_error.h"
#include "screen/png_writer.h"
#include "tixview/icon_directory.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"

namespace tesselor::prepare {
namespace {

std::vector<std::uint8_t> wholeFile(FileSystem& files, const std::string& name) {
  const std::unique_ptr<ByteSource> source = files.openForReading(name);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->size()));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const std::size_t count = source->read(bytes.data() + got, bytes.size() - got);
    if (count == 0) break;
    got += count;
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

int writeIconSheet(FileSystem& files, const std::string& indexName, const std::string& pngName) {
  try {
    const tixview::IconIndex index = tixview::readIconIndex(wholeFile(files, indexName), indexName);
    if (index.records.empty()) throw PrepareError(indexName + ": holds no icons");
    const tixview::SheetLayout layout = tixview::layoutSheet(index.records, indexName);
    RgbImage sheet(layout.width, layout.height);
    tixview::IconDirectory directory(files, "");
    std::vector<std::optional<tixview::IconFile>> opened(index.names.size());
    std::array<std::uint8_t, iconformat::kIconBytes> icon{};
    for (const tixview::IconRecord& record : index.records) {
      const std::string& name = index.names[record.nameId];
      std::optional<tixview::IconFile>& file = opened[record.nameId];
      if (!file) {
        const std::optional<std::string> onDisk = tixview::isPlainName(name) ? directory.find(name) : std::nullopt;
        std::string whyMissing = "no such file";
        if (onDisk) file = directory.open(*onDisk, name, whyMissing);
        if (!file) throw PrepareError(indexName + " names " + name + ": " + whyMissing);
      }
      if (!file->readIcon(record.iconNumber, icon, name)) {
        throw PrepareError(indexName + " names icon " + std::to_string(record.iconNumber) + " of " + name +
                           ", which holds " + std::to_string(file->size()) + " bytes");
      }
      tixview::drawIcon(sheet, layout, record, icon);
    }
    writePng(sheet, files, pngName, PngEffort::Fastest);
    return static_cast<int>(index.records.size());
  } catch (const tixview::ViewError& error) {
    throw PrepareError(error.what());
  } catch (const PngWriteError& error) {
    throw PrepareError(error.what());
  } catch (const NumberedError& error) {
    throw PrepareError(indexName + ": " + error.what());
  }
}

}  // namespace tesselor::prepare
