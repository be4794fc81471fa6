#include "converter/run_summary.h"

#include <algorithm>
#include <cstdlib>

#include "converter/icon_file_writer.h"
#include "converter/options.h"
#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// A preview larger than the screen shows nothing more.
constexpr int kLargestPreviewSide = 1024;

}  // namespace

RunSummary summariseRun(const ScreenServices& screen, const Options& options, const ScanArea& area,
                        const ColourRemapTable& colourRemap, const std::string& baseName,
                        const IconIndexWriter& index) {
  RunSummary summary;
  summary.indexFile = baseName + ".TIX";
  summary.iconFiles = index.someFileNames();
  summary.icons = index.recordsWritten();
  const DisplayMode& mode = screen.mode();
  if (!mode.graphics) return summary;
  // The icons cover the scan area in whole icons from its top-left corner.
  const int left = std::min(area.left, area.right), top = std::min(area.top, area.bottom);
  const int width = std::clamp(std::abs(area.right - area.left), 1, kLargestPreviewSide);
  const int height = std::clamp(std::abs(area.bottom - area.top), 1, kLargestPreviewSide);
  const auto bytes = pixelByteTable(options.displayMode, options.noPaletteConversion != 0, colourRemap);
  summary.sheet = RgbImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int pixel = screen.getPixel(left + x, top + y);
      const std::uint8_t byte = bytes[static_cast<std::size_t>(pixel < 0 ? 0 : pixel)];
      std::uint32_t rgb = 0xFF00FF;
      if (byte < 16) {
        const Rgb666 colour = Rgb666::fromValue(kReferencePalette[byte].paletteValue());
        rgb = packRgb(colour.red8(), colour.green8(), colour.blue8());
      }
      summary.sheet.set(x, y, rgb);
    }
  }
  return summary;
}

}  // namespace tesselor
