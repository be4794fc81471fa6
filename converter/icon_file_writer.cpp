#include "converter/icon_file_writer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include "converter/column_gather.h"
#include "converter/icon_format.h"
#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/numbers.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

using iconformat::kIconSide;
using iconformat::kLeadingZeroBytes;
constexpr std::int32_t kPixelsPerFile = iconformat::kPixelBytesPerFile;

// The bands of writeIconImages's walk over an area of `height` rows (of at
// most 16 bits): 30 rows each, as many as the height holds rounded to the
// nearest (halves to even), or 60 each with option S, the fewest that cover
// it.
std::int64_t bandCountOf(bool scale, std::int64_t height) {
  if (!scale) return roundHalfEven(static_cast<double>(height) / 30.0);
  return height <= 0 ? 0 : (height + 59) / 60;
}

}  // namespace

std::int64_t scanRowsEnd(const Options& options, const ScanArea& area) {
  // The walk's 16-bit values, in 64 bits: where they would leave 16 bits the
  // walk raises error 6 part-way, and every row counts as read.
  const bool scale = options.scale != 0;
  const std::int64_t height = std::int64_t{area.bottom} - area.top;
  const std::int64_t steps = (std::int64_t{area.right} - area.left) * kIconSide;
  const std::int64_t bandHeight = scale ? 2 * kIconSide : kIconSide;
  if (height < INT16_MIN || height > INT16_MAX || steps < INT16_MIN || steps > INT16_MAX) return INT64_MAX;
  const std::int64_t bands = bandCountOf(scale, height);
  if (bands <= 0 || steps <= 0) return 0;
  if (options.backwards != 0) {
    // From the bottom row upwards.
    if (std::int64_t{area.bottom} - bands * bandHeight < INT16_MIN) return INT64_MAX;
    return std::max<std::int64_t>(std::int64_t{area.bottom} + 1, 0);
  }
  const std::int64_t end = std::int64_t{area.top} + bands * bandHeight;
  if (end > INT16_MAX) return INT64_MAX;
  return std::max<std::int64_t>(end, 0);
}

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
  std::array<std::uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    std::int64_t byte;
    if (!noPaletteConversion) {
      byte = colourRemap[static_cast<std::size_t>(value)];
    } else if (displayMode == 13) {
      byte = roundHalfEven(value / 16.0);
    } else {
      // Modes 12 and 11: the pixel value itself, so in mode 11 pixel 0 gives
      // byte 0 and pixel 1 gives byte 1.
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

std::size_t IconFileWriter::gatherBand(std::uint8_t* out, int firstX, int columnStep, int bandStart, int rowStep,
                                       int bandHeight, int steps, bool scale,
                                       const std::array<std::uint8_t, 256>& pixelBytes) {
  const DisplayMode& mode = screen_.mode();
  const std::uint8_t* pixels = screen_.pixels().data();
  const std::uint8_t offScreen = pixelBytes[0];
  // Where each of the band's rows starts in the screen's pixels (-1 off the
  // screen), and whether option S skips it.
  std::array<std::ptrdiff_t, 2 * kIconSide> rowStart{};
  std::array<bool, 2 * kIconSide> rowSkipped{};
  bool rowsPlain = true;  // every row on the screen and none skipped
  for (int row = 0; row < bandHeight; ++row) {
    const int y = bandStart + row * rowStep;
    const bool onScreen = static_cast<unsigned>(y) < static_cast<unsigned>(mode.height);
    rowStart[static_cast<std::size_t>(row)] = onScreen ? std::ptrdiff_t{y} * mode.width : -1;
    rowSkipped[static_cast<std::size_t>(row)] = scale && remainderOf(y, 2) == 1;
    rowsPlain = rowsPlain && onScreen && !rowSkipped[static_cast<std::size_t>(row)];
  }
  // The rows on the screen follow each other (y moves one way): without
  // option S they are the run from onFirst to onEnd, the others off it.
  int onFirst = 0;
  while (onFirst < bandHeight && rowStart[static_cast<std::size_t>(onFirst)] < 0) ++onFirst;
  int onEnd = onFirst;
  while (onEnd < bandHeight && rowStart[static_cast<std::size_t>(onEnd)] >= 0) ++onEnd;
  std::size_t count = 0;
#if defined(__x86_64__)
  // Blocks of 16 columns at once where every row and column is on the screen
  // and a 17th whole column follows (it takes the block's last 2 bytes).
  const bool blocks = (mode.number == 12 || mode.number == 11) && rowsPlain && !scale && columnStep == 1 &&
                      rowStep == 1 && bandHeight == kIconSide && haveShuffles();
#endif
  for (int step = 0, column = 0; step < steps; ++column) {
    const int x = firstX + column * columnStep;
#if defined(__x86_64__)
    if (blocks && steps - step >= 17 * kIconSide && x >= 0 && x + 16 <= mode.width) {
      if (gatherSixteenColumns(pixels, rowStart.data(), x, pixelBytes.data(), out + count)) {
        step += 16 * kIconSide;
        count += 16 * kIconSide;
        column += 15;
        continue;
      }
    }
#endif
    const int rows = std::min(bandHeight, steps - step);
    step += rows;
    if (scale && remainderOf(x, 2) == 1) continue;
    const bool columnOnScreen = static_cast<unsigned>(x) < static_cast<unsigned>(mode.width);
    if (columnOnScreen && rowsPlain) {
      // The band's rows lie one screen row apart; a whole column of a cell
      // is taken six rows at a time, with the row offsets in registers.
      // (Offsets rather than pointers: the one past a band's last row may
      // lie outside the screen.)
      std::ptrdiff_t at = rowStart[0] + x;
      const std::ptrdiff_t stride = std::ptrdiff_t{rowStep} * mode.width;
      int row = 0;
      if (rows == kIconSide) {
        const std::ptrdiff_t stride3 = 3 * stride, stride5 = 5 * stride;
        std::uint8_t* to = out + count;
        for (; row < kIconSide; row += 6, at += 6 * stride, to += 6) {
          const std::uint8_t* from = pixels + at;
          to[0] = pixelBytes[from[0]];
          to[1] = pixelBytes[from[stride]];
          to[2] = pixelBytes[from[2 * stride]];
          to[3] = pixelBytes[from[stride3]];
          to[4] = pixelBytes[from[4 * stride]];
          to[5] = pixelBytes[from[stride5]];
        }
        count += kIconSide;
      }
      for (; row < rows; ++row, at += stride) out[count++] = pixelBytes[pixels[at]];
      continue;
    }
    if (columnOnScreen && !scale) {
      // A band that reaches past the screen's top or bottom edge.
      const int runStart = std::min(rows, onFirst);
      const int runEnd = std::min(rows, onEnd);
      int row = 0;
      for (; row < runStart; ++row) out[count++] = offScreen;
      if (row < runEnd) {
        std::ptrdiff_t at = rowStart[static_cast<std::size_t>(row)] + x;
        const std::ptrdiff_t stride = std::ptrdiff_t{rowStep} * mode.width;
        for (; row < runEnd; ++row, at += stride) out[count++] = pixelBytes[pixels[at]];
      }
      for (; row < rows; ++row) out[count++] = offScreen;
      continue;
    }
    for (int row = 0; row < rows; ++row) {
      if (rowSkipped[static_cast<std::size_t>(row)]) continue;
      const std::ptrdiff_t start = rowStart[static_cast<std::size_t>(row)];
      out[count++] = columnOnScreen && start >= 0 ? pixelBytes[pixels[start + x]] : offScreen;
    }
  }
  return count;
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

  const bool backwards = options.backwards != 0;
  const bool scale = options.scale != 0;
  const int bandHeight = scale ? 2 * kIconSide : kIconSide;
  const int columnStep = scale ? 2 : 1;
  const int direction = backwards ? -1 : 1;
  const std::array<std::uint8_t, 256> pixelBytes =
      pixelByteTable(options.displayMode, options.noPaletteConversion != 0, colourRemap);

  // 16-bit values throughout, checked where they change by more than a step
  // within a band. A scan area within the screen keeps them all far from the
  // limits; only a made-up area beyond it could raise error 6 (Overflow).
  std::int16_t scanX = backwards ? area.right : area.left;
  std::int16_t bandStart = backwards ? area.bottom : area.top;
  const std::int16_t height = subtract16(area.bottom, area.top);
  const std::int16_t bandCount = checked16(bandCountOf(scale, height));

  const DisplayMode& mode = screen_.mode();
  for (int band = 0; band < bandCount; ++band) {
    const std::int16_t stepsPerBand = multiply16(subtract16(area.right, area.left), kIconSide);
    // The row at which a column is done and the next one begins.
    const std::int16_t bandEnd = add16(bandStart, direction * bandHeight);
    // The column the band's last step moves to; beyond 16 bits, the step
    // raises error 6, which only the pixel-by-pixel walk below does.
    const std::int64_t lastX =
        static_cast<std::int64_t>(scanX) + std::int64_t{stepsPerBand / bandHeight} * direction * columnStep;
    if (mode.graphics && pixelCount >= 0 && pixelCount < kPixelsPerFile && lastX >= INT16_MIN && lastX <= INT16_MAX) {
      // The same walk, read from the screen's pixels a column at a time.
      const auto steps = static_cast<std::size_t>(std::max<int>(stepsPerBand, 0));
      if (!scale && steps <= static_cast<std::size_t>(kPixelsPerFile - pixelCount) && steps < current_->capacity()) {
        // Every step gives a byte and the band ends within this file: its
        // bytes are made in the file's buffer, and the run touches no band
        // buffer and copies nothing (the buffer flushes where writing the
        // band would have flushed it).
        std::uint8_t* const out = current_->reserve(steps);
        const std::size_t count = gatherBand(out, scanX, direction * columnStep, bandStart, direction, bandHeight,
                                             stepsPerBand, scale, pixelBytes);
        current_->commit(count);
        pixelCount += static_cast<std::int32_t>(count);
        if (pixelCount == kPixelsPerFile) startNextFile(baseName, pixelCount, fileCounter);
      } else {
        band_.resize(steps);
        const std::size_t count = gatherBand(band_.data(), scanX, direction * columnStep, bandStart, direction,
                                             bandHeight, stepsPerBand, scale, pixelBytes);
        emitPixelBytes(count, baseName, pixelCount, fileCounter);
      }
    } else {
      int scanY = bandStart;
      for (int step = 0; step < stepsPerBand; ++step) {
        int pixelValue = screen_.getPixel(scanX, scanY);
        // The remainder keeps the dividend's sign: a negative odd row or
        // column leaves -1 and is written like any other.
        const bool skipped = scale && (remainderOf(scanX, 2) == 1 || remainderOf(scanY, 2) == 1);
        if (!skipped) {
          if (pixelValue < 0) pixelValue = 0;  // off the screen
          current_->writeByte(pixelBytes[static_cast<std::size_t>(pixelValue)]);
          ++pixelCount;
          if (pixelCount == kPixelsPerFile) startNextFile(baseName, pixelCount, fileCounter);
        }
        scanY += direction;
        if (scanY == bandEnd) {
          scanY = bandStart;
          scanX = add16(scanX, direction * columnStep);
        }
      }
    }
    scanX = backwards ? area.right : area.left;
    bandStart = bandEnd;
  }
  screen_.beep();
}

}  // namespace tesselor
