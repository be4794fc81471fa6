/*
 * Turns the sheet into libchafa's output text and writes it to the run's output stream. The space
 * comes from the box or the window, libchafa's geometry call shrinks it to the sheet's shape, and
 * the result goes to chafaPicture with the terminal's capabilities. Without libchafa, ViewError
 * takes the place of a drawing.
 */
#include "tixview/terminal_drawing.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "screen/terminal/chafa_library.h"
#include "screen/terminal/chafa_picture.h"
#include "screen/terminal/screen_frame.h"
#include "tixview/icon_index.h"
#include "tixview/summary_line.h"

namespace tesselor::tixview {
namespace {

#if TESSELOR_HAVE_CHAFA

// The rows of the window that `lines` take, and the prompt after them.
int rowsOf(const std::vector<std::string>& lines, int columns) {
  // Starts at 1 for the prompt.
  int rows = 1;
  for (const std::string& line : lines) {
    const auto width = static_cast<int>(columnsOf(line));
    // Rounded up, as a long line wraps: 85 columns in a window of 80 take 2 rows. An empty line
    // still takes 1.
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
  const TerminalSize window = windowSizeOf(output.terminalFd);
  int width = std::min(box.columns > 0 ? box.columns : window.columns, image.width);
  // The lines wrap at the window's width, whatever the box says. With 24 rows and one line of 85
  // columns in 80, 21 are left; at least 1 is kept in a small window.
  int height = box.rows > 0 ? box.rows : std::max(1, window.rows - rowsOf(lines, window.columns));
  const float fontRatio = window.cellWidthPixels > 0
                              ? static_cast<float>(window.cellWidthPixels) / static_cast<float>(window.cellHeightPixels)
                              : 0.5f;
  constexpr gboolean kZoom = FALSE, kStretch = FALSE;  // never larger than the pixels; keep the shape
  // Width and height go in as limits in cells and come back as the fitted size.
  chafa->calcCanvasGeometry(image.width, image.height, &width, &height, fontRatio, kZoom, kStretch);
  ChafaTarget target{width,
                     height,
                     window.cellWidthPixels,
                     window.cellHeightPixels,
                     output.capabilities.pixels,
                     output.capabilities.colours};
  const std::string picture = chafaPicture(image, target);
  std::fwrite(picture.data(), 1, picture.size(), output.out);
  // Resets the colours so that later text does not take on the drawing's; without colours no
  // escape is sent.
  std::fputs(output.capabilities.colours == ColourDepth::None ? "\n" : "\x1b[0m\n", output.out);
#endif
}

}  // namespace tesselor::tixview
