#include "converter/icon_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "converter/band_walk.h"
#include "converter/column_gather.h"
#include "converter/icon_format.h"
#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

using iconformat::kIconSide;
using iconformat::kLeadingZeroBytes;
constexpr std::int32_t kPixelsPerFile = iconformat::kPixelBytesPerFile;

// The ways of reading one column of a band: the bytes of its first
// `rows` rows to `out`. Pixels off the screen give the byte of pixel 0.

// A column on the screen whose rows all are, `stride` apart from `at`: a
// whole column of a cell is taken six rows at a time, with the row offsets
// in registers. (Offsets rather than pointers: the one past a band's last
// row may lie outside the screen.)
void gatherWholeColumn(std::uint8_t* out, const std::uint8_t* pixels, std::ptrdiff_t at, std::ptrdiff_t stride,
                       int rows, const std::uint8_t* pixelBytes) {
  int row = 0;
  if (rows == kIconSide) {
    const std::ptrdiff_t stride3 = 3 * stride, stride5 = 5 * stride;
    std::uint8_t* to = out;
    for (; row < kIconSide; row += 6, at += 6 * stride, to += 6) {
      const std::uint8_t* from = pixels + at;
      to[0] = pixelBytes[from[0]];
      to[1] = pixelBytes[from[stride]];
      to[2] = pixelBytes[from[2 * stride]];
      to[3] = pixelBytes[from[stride3]];
      to[4] = pixelBytes[from[4 * stride]];
      to[5] = pixelBytes[from[stride5]];
    }
  }
  for (; row < rows; ++row, at += stride) out[row] = pixelBytes[pixels[at]];
}

// A column on the screen of a band that reaches past the screen's top or
// bottom edge, no row skipped: rows onFirst to onEnd - 1 on the screen.
void gatherColumnAcrossEdge(std::uint8_t* out, const std::uint8_t* pixels, const std::ptrdiff_t* start, int onFirst,
                            int onEnd, int x, std::ptrdiff_t stride, int rows, const std::uint8_t* pixelBytes) {
  const std::uint8_t offScreen = pixelBytes[0];
  const int runStart = std::min(rows, onFirst);
  const int runEnd = std::min(rows, onEnd);
  int row = 0;
  for (; row < runStart; ++row) out[row] = offScreen;
  if (row < runEnd) {
    std::ptrdiff_t at = start[row] + x;
    for (; row < runEnd; ++row, at += stride) out[row] = pixelBytes[pixels[at]];
  }
  for (; row < rows; ++row) out[row] = offScreen;
}

// A column on the screen whose rows that option S keeps all are: the rows
// at `start`, `count` of them.
void gatherKeptRows(std::uint8_t* out, const std::uint8_t* pixels, const std::ptrdiff_t* start, int count, int x,
                    const std::uint8_t* pixelBytes) {
  for (int row = 0; row < count; ++row) out[row] = pixelBytes[pixels[start[row] + x]];
}

// Any column, row by row, leaving out the rows option S skips; returns how
// many bytes.
std::size_t gatherColumnByRows(std::uint8_t* out, const std::uint8_t* pixels, const BandRows& band, int x,
                               bool columnOnScreen, int rows, const std::uint8_t* pixelBytes) {
  const std::uint8_t offScreen = pixelBytes[0];
  std::size_t count = 0;
  for (int row = 0; row < rows; ++row) {
    if (band.skipped[static_cast<std::size_t>(row)]) continue;
    const std::ptrdiff_t start = band.start[static_cast<std::size_t>(row)];
    out[count++] = columnOnScreen && start >= 0 ? pixelBytes[pixels[start + x]] : offScreen;
  }
  return count;
}

}  // namespace

std::int64_t scanRowsEnd(const Options& options, const ScanArea& area) { return bandWalkOf(options, area).rowsEnd(); }

std::string numberedName(std::string_view baseName, int counter, std::string_view extension) {
  // An empty base name has no last character to drop; the name is then the
  // digits alone, like that of a one-character base name.
  std::string name(baseName.substr(0, baseName.empty() ? 0 : baseName.size() - 1));
  name += std::to_string(counter);  // counters start at 0 and only grow: no sign
  name += extension;
  return name;
}

std::int16_t nextFileCounter(std::string_view baseName, std::int16_t counter) {
  const std::int16_t next = add16(counter, 1);
  const std::string numbered = numberedName(baseName, next, ".ico");
  const std::string first = std::string(baseName) + ".ico";
  const bool clash = sameIgnoringCase(numbered, first);
  return clash ? add16(next, 1) : next;
}

std::array<std::uint8_t, 256> pixelByteTable(int displayMode, bool noPaletteConversion,
                                             const ColourRemapTable& colourRemap) {
  // With option N a mode of more colours than the reference palette's 16
  // (mode 13) gives sixteenths; the others (modes 12 and 11) the pixel value
  // itself, so in mode 11 pixel 0 gives byte 0 and pixel 1 gives byte 1.
  const std::optional<DisplayMode> mode = findDisplayMode(displayMode);
  const bool sixteenths = mode && mode->colours > 16;
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    std::int64_t byte;
    if (!noPaletteConversion) {
      byte = colourRemap[static_cast<std::size_t>(value)];
    } else if (sixteenths) {
      byte = roundHalfEven(value / 16.0);
    } else {
      byte = value;
    }
    table[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(byte & 0xFF);
  }
  return table;
}

IconFileWriter::IconFileWriter(FileSystem& files, ScreenServices& screen) : files_(files), screen_(screen) {}

void IconFileWriter::openIconFile(const std::string& name) {
  close();
  current_.emplace(files_.createForWriting(name));
  static constexpr std::array<std::uint8_t, kLeadingZeroBytes> kZeros{};
  current_->write(kZeros);
}

void IconFileWriter::close() {
  if (!current_) return;
  // Dropped before closing: a failed close leaves nothing to close again.
  OutputFile file = std::move(*current_);
  current_.reset();
  file.close();
}

void IconFileWriter::startNextFile(const std::string& baseName, std::int32_t& pixelCount, std::int16_t& fileCounter) {
  // Also after the scan's very last byte: that leaves a file holding only its
  // zero bytes.
  close();
  pixelCount = 0;
  fileCounter = nextFileCounter(baseName, fileCounter);
  openIconFile(numberedName(baseName, fileCounter, ".ico"));
}

std::size_t IconFileWriter::gatherBand(std::uint8_t* out, const BandWalk& walk, std::int64_t band,
                                       const std::array<std::uint8_t, 256>& pixelBytes) {
  const DisplayMode& mode = screen_.mode();
  const std::uint8_t* pixels = screen_.pixels().data();
  const std::uint8_t* bytes = pixelBytes.data();
  const BandRows rows = bandRowsOf(walk, band, mode.width, mode.height);
  // In locals: the stores of pixel bytes could otherwise change them, for
  // all the compiler knows.
  const int width = mode.width;
  const std::ptrdiff_t stride = std::ptrdiff_t{walk.rowStep} * width;
  const auto steps = static_cast<int>(walk.steps());
  const int bandHeight = walk.bandHeight;
  const int columnStep = walk.columnStep;
  const bool skipsOdd = walk.skipsOdd;
  const bool plain = rows.plain, someSkipped = rows.someSkipped;
  const int onFirst = rows.onFirst, onEnd = rows.onEnd;
  const int keptCount = rows.keptCount;
  const bool keptOnScreen = rows.keptOnScreen;
  const std::ptrdiff_t firstStart = rows.start[0];
  // Blocks of 16 columns at once where every row and column is on the screen
  // and a 17th whole column follows (it takes the block's last 2 bytes).
  const bool blocks = mode.colours <= 16 && plain && walk.plainForward() && haveShuffles();
  std::size_t count = 0;
  auto x = static_cast<int>(walk.firstColumn);
  for (int step = 0; step < steps; x += columnStep) {
    if (blocks && steps - step >= 17 * kIconSide && x >= 0 && x + 16 <= width &&
        gatherSixteenColumns(pixels, rows, x, bytes, out + count)) {
      step += 16 * kIconSide;
      count += 16 * kIconSide;
      x += 15 * columnStep;
      continue;
    }
    const int taken = std::min(bandHeight, steps - step);
    step += taken;
    if (skipsOdd && x % 2 == 1) continue;
    const bool columnOnScreen = static_cast<unsigned>(x) < static_cast<unsigned>(width);
    if (columnOnScreen && plain) {
      gatherWholeColumn(out + count, pixels, firstStart + x, stride, taken, bytes);
      count += static_cast<std::size_t>(taken);
    } else if (columnOnScreen && !someSkipped) {
      gatherColumnAcrossEdge(out + count, pixels, rows.start.data(), onFirst, onEnd, x, stride, taken, bytes);
      count += static_cast<std::size_t>(taken);
    } else if (columnOnScreen && keptOnScreen && taken == bandHeight) {
      gatherKeptRows(out + count, pixels, rows.keptStart.data(), keptCount, x, bytes);
      count += static_cast<std::size_t>(keptCount);
    } else {
      count += gatherColumnByRows(out + count, pixels, rows, x, columnOnScreen, taken, bytes);
    }
  }
  return count;
}

void IconFileWriter::walkPixelByPixel(const BandWalk& walk, std::int64_t band,
                                      const std::array<std::uint8_t, 256>& pixelBytes, const std::string& baseName,
                                      std::int32_t& pixelCount, std::int16_t& fileCounter) {
  const std::int64_t steps = walk.steps();
  for (std::int64_t step = 0; step < steps; ++step) {
    const std::int64_t x = walk.columnAt(step / walk.bandHeight);
    const std::int64_t y = walk.rowAt(band, static_cast<int>(step % walk.bandHeight));
    int pixelValue = screen_.getPixel(static_cast<int>(x), static_cast<int>(y));
    if (walk.skipped(x) || walk.skipped(y)) continue;
    if (pixelValue < 0) pixelValue = 0;  // off the screen
    current_->writeByte(pixelBytes[static_cast<std::size_t>(pixelValue)]);
    ++pixelCount;
    if (pixelCount == kPixelsPerFile) startNextFile(baseName, pixelCount, fileCounter);
  }
}

void IconFileWriter::emitPixelBytes(std::size_t count, const std::string& baseName, std::int32_t& pixelCount,
                                    std::int16_t& fileCounter) {
  const std::uint8_t* bytes = band_.data();
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(kPixelsPerFile - pixelCount);
    const std::size_t taken = std::min(count, room);
    current_->write(std::span<const std::uint8_t>(bytes, taken));
    bytes += taken;
    count -= taken;
    pixelCount += static_cast<std::int32_t>(taken);
    if (pixelCount == kPixelsPerFile) startNextFile(baseName, pixelCount, fileCounter);
  }
}

void IconFileWriter::writeIconImages(const Options& options, const ScanArea& area, const std::string& baseName,
                                     const ColourRemapTable& colourRemap, std::int32_t& pixelCount,
                                     std::int16_t& fileCounter) {
  openIconFile(baseName + ".ico");
  const BandWalk walk = bandWalkOf(options, area);
  const std::array<std::uint8_t, 256> pixelBytes =
      pixelByteTable(options.displayMode, options.noPaletteConversion != 0, colourRemap);
  const auto steps = static_cast<std::size_t>(walk.steps());
  for (std::int64_t band = 0; band < walk.bandsRead(); ++band) {
    if (!screen_.mode().graphics || pixelCount < 0 || pixelCount >= kPixelsPerFile) {
      // No pixels to read straight (getPixel raises in text mode), or counters
      // out of their usual range.
      walkPixelByPixel(walk, band, pixelBytes, baseName, pixelCount, fileCounter);
    } else if (!walk.skipsOdd && steps <= static_cast<std::size_t>(kPixelsPerFile - pixelCount) &&
               steps < current_->capacity()) {
      // Every step gives a byte and the band ends within this file: its
      // bytes are made in the file's buffer, and the run touches no band
      // buffer and copies nothing (the buffer flushes where writing the
      // band would have flushed it).
      std::uint8_t* const out = current_->reserve(steps);
      const std::size_t count = gatherBand(out, walk, band, pixelBytes);
      current_->commit(count);
      pixelCount += static_cast<std::int32_t>(count);
      if (pixelCount == kPixelsPerFile) startNextFile(baseName, pixelCount, fileCounter);
    } else {
      band_.resize(steps);
      const std::size_t count = gatherBand(band_.data(), walk, band, pixelBytes);
      emitPixelBytes(count, baseName, pixelCount, fileCounter);
    }
  }
  // The walk's 16-bit values leave 16 bits at the start of the next band.
  if (walk.overflows) throw NumberedError(errorcode::Overflow);
  screen_.beep();
}

}  // namespace tesselor
