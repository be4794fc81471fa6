/*
 * Turns a folder's icon index into one PNG sheet and returns the number of icons. The index is
 * read whole and parsed, the icons are gathered through the same FileSystem, and the PNG is
 * written only when there are icons and none came out blank. View, PNG and numbered errors are all
 * turned into PrepareError, so a caller has one type to handle.
 */
#include "prepare/icon_sheet_file.h"

#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "prepare/prepare_error.h"
#include "screen/png_writer.h"
#include "tixview/icon_directory.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"
#include "tixview/icon_sheet_reader.h"

namespace tesselor::prepare {
namespace {

std::vector<std::uint8_t> wholeFile(FileSystem& files, const std::string& name) {
  const std::unique_ptr<ByteSource> source = files.openForReading(name);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source->size()));
  std::size_t got = 0;
  while (got < bytes.size()) {
    // A read may bring fewer bytes than asked for, so each one continues where the last stopped.
    const std::size_t count = source->read(bytes.data() + got, bytes.size() - got);
    // Without this, a source that ends before its stated size would keep the loop going for ever.
    if (count == 0) break;
    got += count;
  }
  // Cuts off the part never filled, so the parser does not take its zeros for index data.
  bytes.resize(got);
  return bytes;
}

}  // namespace

int writeIconSheet(FileSystem& files, const std::string& indexName, const std::string& pngName) {
  try {
    const tixview::IconIndex index = tixview::readIconIndex(wholeFile(files, indexName), indexName);
    if (index.records.empty()) throw PrepareError(indexName + ": holds no icons");
    tixview::IconDirectory directory(files, "");
    const tixview::IconSheet sheet = tixview::readIconSheet(index, directory, indexName);
    // The folder's files and index agree by construction; a blank icon
    // would be a fault of this run, never a sheet to show.
    if (sheet.blankIcons > 0) {
      throw PrepareError(indexName + " names " + std::to_string(sheet.blankIcons) +
                         " icons that no icon image file holds (" + sheet.blankFiles.front() + ")");
    }
    writePng(sheet.image, files, pngName, PngEffort::Fastest);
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
