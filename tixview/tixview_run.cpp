#include "tixview/tixview_run.h"

#include <sys/ioctl.h>

#include <memory>

#include "platform/numbered_error.h"
#include "screen/terminal/chafa_library.h"
#include "screen/terminal/chafa_picture.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"

namespace tesselor::tixview {
namespace {

constexpr const char* kUsage = "usage: tixview INDEX.TIX [OUT.png]";

void drawOnTerminal(const RgbImage& image, const ViewOutput& output) {
  const ChafaLibrary* chafa = chafaLibrary();
  if (chafa == nullptr) {
    throw ViewError("tixview: libchafa cannot be loaded to draw on the terminal; give OUT.png to write a PNG file");
  }
  int columns = 80, rows = 24, cellWidth = 0, cellHeight = 0;
  winsize window{};
  if (::ioctl(output.terminalFd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    columns = window.ws_col;
    rows = window.ws_row;
    if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
      cellWidth = window.ws_xpixel / window.ws_col;
      cellHeight = window.ws_ypixel / window.ws_row;
    }
  }
  // Room for the lines said above and the prompt below; never larger than
  // the icons' own pixels.
  int width = std::min(columns, image.width);
  int height = std::max(1, rows - 4);
  const float fontRatio = cellWidth > 0 ? static_cast<float>(cellWidth) / static_cast<float>(cellHeight) : 0.5f;
  chafa->calcCanvasGeometry(image.width, image.height, &width, &height, fontRatio, FALSE, FALSE);
  ChafaTarget target{width, height, cellWidth, cellHeight, output.capabilities.pixels, output.capabilities.colours};
  const std::string picture = chafaPicture(image, target);
  std::fwrite(picture.data(), 1, picture.size(), output.out);
  std::fputs(output.capabilities.colours == ColourDepth::None ? "\n" : "\x1b[0m\n", output.out);
}

}  // namespace

int runTixview(const std::vector<std::string>& arguments, FileSystem& files, const ViewOutput& output) {
  if (arguments.empty() || arguments.size() > 2 || arguments[0] == "--help") {
    std::fprintf(arguments.size() == 1 ? output.out : output.errors, "%s\n", kUsage);
    return arguments.size() == 1 ? 0 : 2;
  }
  try {
    const std::string& indexName = arguments[0];
    const std::vector<IconRecord> records = readIconIndex(readWholeFile(files, indexName), indexName);
    if (records.empty()) throw ViewError("tixview: " + indexName + " holds no icon index records");
    const IconSheet sheet = buildIconSheet(records, files);
    std::string fileList;
    for (const std::string& name : sheet.files) fileList += (fileList.empty() ? "" : ", ") + name;
    std::fprintf(output.out, "tixview: %s: %zu icons in %zu icon image file%s (%s), %d x %d pixels\n",
                 indexName.c_str(), records.size(), sheet.files.size(), sheet.files.size() == 1 ? "" : "s",
                 fileList.c_str(), sheet.image.width, sheet.image.height);
    if (sheet.outOfRangeBytes > 0) {
      std::fprintf(output.out,
                   "tixview: %ld pixel bytes lie outside 0 to 15; they show as a magenta and black checker\n",
                   sheet.outOfRangeBytes);
    }
    if (arguments.size() == 2) {
      writePng(sheet.image, arguments[1]);
      std::fprintf(output.out, "tixview: wrote %s\n", arguments[1].c_str());
    } else {
      std::fflush(output.out);
      drawOnTerminal(sheet.image, output);
    }
  } catch (const ViewError& error) {
    std::fflush(output.out);
    std::fprintf(output.errors, "%s\n", error.what());
    return 1;
  }
  std::fflush(output.out);
  return 0;
}

}  // namespace tesselor::tixview
