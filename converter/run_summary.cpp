#include "converter/run_summary.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "converter/icon_file_writer.h"
#include "converter/options.h"
#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// A preview larger than the screen shows nothing more.
constexpr int kLargestPreviewSide = 1024;

// The index names its numbered icon image files with ".ICO"; the icon file
// writer creates them with ".ico".
std::string nameOnDisk(std::string name) {
  constexpr std::string_view kIndexExtension = ".ICO";
  if (name.size() > kIndexExtension.size() && name.ends_with(kIndexExtension)) {
    name.replace(name.size() - kIndexExtension.size(), kIndexExtension.size(), ".ico");
  }
  return name;
}

// `text` in lines of at most `columns`, broken at spaces (a word longer than
// that stands alone on its line).
std::vector<std::string> brokenAtSpaces(std::string_view text, std::size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

RunSummary summariseRun(const ScreenServices& screen, const Options& options, const ScanArea& area,
                        const ColourRemapTable& colourRemap, const std::string& baseName,
                        const IconIndexWriter& index) {
  RunSummary summary;
  summary.indexFile = baseName + ".TIX";
  for (const std::string& name : index.someFileNames()) summary.iconFiles.push_back(nameOnDisk(name));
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

ClosingReport endOfRunReport(const RunSummary& summary) {
  std::string files;
  for (const std::string& name : summary.iconFiles) files += (files.empty() ? "" : ", ") + name;
  const std::size_t count = summary.iconFiles.size();
  const std::string line = summary.indexFile + ": " + std::to_string(summary.icons) + " icon" +
                           (summary.icons == 1 ? "" : "s") + " in " + std::to_string(count) + " icon image file" +
                           (count == 1 ? "" : "s") + (files.empty() ? "" : " (" + files + ")");
  return ClosingReport{brokenAtSpaces(line, kReportColumns), summary.sheet};
}

}  // namespace tesselor
