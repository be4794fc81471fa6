#include "converter/run_summary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "converter/band_walk.h"
#include "converter/icon_file_writer.h"
#include "converter/icon_format.h"
#include "converter/options.h"
#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// A preview larger than the screen shows nothing more.
constexpr int kLargestPreviewSide = 1024;
constexpr int kIconSide = iconformat::kIconSide;
constexpr std::int64_t kIconBytes = std::int64_t{kIconSide} * kIconSide;

// The index names its numbered icon image files with ".ICO"; the icon file
// writer creates them with ".ico".
std::string nameOnDisk(std::string name) {
  constexpr std::string_view kIndexExtension = ".ICO";
  // The length must exceed the extension's, so a name that is nothing but ".ICO" stays as it is,
  // and so does the "..." placeholder.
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
    // The 1 is the joining space: with 80 columns, a line of 74 takes a word of 5 but not one of
    // 6.
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Leaving here matters: npos + 1 wraps to 0, so remove_prefix would take nothing off and the
    // loop would never end.
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The colour each pixel byte shows in: its reference colour, a byte above 15
// magenta.
std::array<std::uint32_t, 256> byteColours() {
  std::array<std::uint32_t, 256> colours;
  colours.fill(0xFF00FF);
  for (std::size_t byte = 0; byte < 16; ++byte) {
    const Rgb666 colour = Rgb666::fromValue(kReferencePalette[byte].paletteValue());
    colours[byte] = packRgb(colour.red8(), colour.green8(), colour.blue8());
  }
  return colours;
}

// The icons as the icon image files hold them, each where its index record
// puts it, as a viewer of the two lays them out: the k-th 900 bytes of the
// scan (in the band walk's order, so options B and S count) are record k's
// icon, its byte b in column b / 30, row b % 30. An icon the files do not hold
// stays black; bytes past the last record are not shown.
RgbImage iconSheet(const ScreenServices& screen, const Options& options, const ScanArea& area,
                   const ColourRemapTable& colourRemap) {
  const IndexGrid grid = indexGridOf(options, area);
  const BandWalk walk = bandWalkOf(options, area);
  const int width = std::min(grid.columns * kIconSide, kLargestPreviewSide);
  const int height = std::min(grid.rows * kIconSide, kLargestPreviewSide);
  const auto bytes = pixelByteTable(options.displayMode, options.noPaletteConversion != 0, colourRemap);
  const auto colours = byteColours();
  RgbImage sheet(width, height);
  const std::int64_t shown = std::int64_t{grid.records} * kIconBytes;
  std::int64_t written = 0;
  for (std::int64_t band = 0; band < walk.bandsRead() && written < shown; ++band) {
    for (std::int64_t step = 0; step < walk.steps() && written < shown; ++step) {
      const std::int64_t x = walk.columnAt(step / walk.bandHeight);
      const std::int64_t y = walk.rowAt(band, static_cast<int>(step % walk.bandHeight));
      if (walk.skipped(x) || walk.skipped(y)) continue;
      const int pixel = std::max(screen.getPixel(static_cast<int>(x), static_cast<int>(y)), 0);
      const auto icon = static_cast<std::int32_t>(written / kIconBytes);
      const auto within = static_cast<std::int32_t>(written % kIconBytes);
      const int sheetX = grid.xOf(icon) + within / kIconSide;
      const int sheetY = grid.yOf(icon) + within % kIconSide;
      if (sheetX < width && sheetY < height) sheet.set(sheetX, sheetY, colours[bytes[static_cast<std::size_t>(pixel)]]);
      ++written;
    }
  }
  return sheet;
}

}  // namespace

RunSummary summariseRun(const ScreenServices& screen, const Options& options, const ScanArea& area,
                        const ColourRemapTable& colourRemap, const std::string& baseName,
                        const IconIndexWriter& index) {
  RunSummary summary;
  summary.indexFile = baseName + ".TIX";
  for (const std::string& name : index.someFileNames()) summary.iconFiles.push_back(nameOnDisk(name));
  summary.iconFileCount = index.filesNamed();
  summary.icons = index.recordsWritten();
  if (screen.mode().graphics) summary.sheet = iconSheet(screen, options, area, colourRemap);
  return summary;
}

ClosingReport endOfRunReport(const RunSummary& summary) {
  std::string files;
  for (const std::string& name : summary.iconFiles) files += (files.empty() ? "" : ", ") + name;
  const auto count = static_cast<std::size_t>(summary.iconFileCount);
  const std::string line = summary.indexFile + ": " + std::to_string(summary.icons) + " icon" +
                           (summary.icons == 1 ? "" : "s") + " in " + std::to_string(count) + " icon image file" +
                           (count == 1 ? "" : "s") + (files.empty() ? "" : " (" + files + ")");
  return ClosingReport{brokenAtSpaces(line, kReportColumns), summary.sheet};
}

}  // namespace tesselor
