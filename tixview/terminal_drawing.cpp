#include "tixview/terminal_drawing.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/terminal/chafa_library.h"
#include "screen/terminal/chafa_picture.h"
#include "tixview/icon_index.h"
#include "tixview/summary_line.h"

namespace tesselor::tixview {
namespace {

#if TESSELOR_HAVE_CHAFA
// The window in cells, and a cell's size in pixels where the terminal tells
// it (0 otherwise); 80 x 24 when it says nothing.
struct WindowSize {
  int columns = 80, rows = 24, cellWidth = 0, cellHeight = 0;
};

WindowSize windowSize(int fd) {
  WindowSize size;
  winsize window{};
  if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
    if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
      size.cellWidth = window.ws_xpixel / window.ws_col;
      size.cellHeight = window.ws_ypixel / window.ws_row;
    }
  }
  return size;
}

// The rows of the window that `lines` take, and the prompt after them.
int rowsOf(const std::vector<std::string>& lines, int columns) {
  int rows = 1;
  for (const std::string& line : lines) {
    const auto width = static_cast<int>(columnsOf(line));
    rows += std::max(1, (width + columns - 1) / columns);
  }
  return rows;
}
#endif

}  // namespace

void drawOnTerminal(const RgbImage& image, const ViewOutput& output, const CellBox& box,
                    const std::vector<std::string>& lines) {
#if !TESSELOR_HAVE_CHAFA
  static_cast<void>(image);
  static_cast<void>(output);
  static_cast<void>(box);
  static_cast<void>(lines);
  throw ViewError(
      TESSELOR_HAVE_PNG
          ? "tixview: built without libchafa, it cannot draw on the terminal; give OUT.png to write a PNG file"
          : "tixview: built without libchafa and libpng, it can neither draw on the terminal nor write a PNG file");
#else
  const ChafaLibrary* chafa = chafaLibrary();
  if (chafa == nullptr) {
    throw ViewError("tixview: libchafa cannot be loaded to draw on the terminal; give OUT.png to write a PNG file");
  }
  const WindowSize window = windowSize(output.terminalFd);
  int width = std::min(box.columns > 0 ? box.columns : window.columns, image.width);
  int height = box.rows > 0 ? box.rows : std::max(1, window.rows - rowsOf(lines, window.columns));
  const float fontRatio =
      window.cellWidth > 0 ? static_cast<float>(window.cellWidth) / static_cast<float>(window.cellHeight) : 0.5f;
  constexpr gboolean kZoom = FALSE, kStretch = FALSE;  // never larger than the pixels; keep the shape
  chafa->calcCanvasGeometry(image.width, image.height, &width, &height, fontRatio, kZoom, kStretch);
  ChafaTarget target{
      width, height, window.cellWidth, window.cellHeight, output.capabilities.pixels, output.capabilities.colours};
  const std::string picture = chafaPicture(image, target);
  std::fwrite(picture.data(), 1, picture.size(), output.out);
  std::fputs(output.capabilities.colours == ColourDepth::None ? "\n" : "\x1b[0m\n", output.out);
#endif
}

}  // namespace tesselor::tixview
