#include "converter/band_walk.h"

#include <algorithm>
#include <climits>

#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

using iconformat::kIconSide;

bool outside16(std::int64_t value) { return value < INT16_MIN || value > INT16_MAX; }

// The bands over an area of `height` rows (of at most 16 bits): 30 rows each,
// as many as the height holds rounded to the nearest (halves to even), or 60
// each with option S, the fewest that cover it.
std::int64_t bandCountOf(bool scale, std::int64_t height) {
  if (!scale) return roundHalfEven(static_cast<double>(height) / 30.0);
  return height <= 0 ? 0 : (height + 59) / 60;
}

// How many steps of `distance` go from `from` before leaving 16 bits.
std::int64_t stepsWithin16(std::int64_t from, std::int64_t distance) {
  return distance > 0 ? (INT16_MAX - from) / distance : (from - INT16_MIN) / -distance;
}

}  // namespace

BandWalk bandWalkOf(const Options& options, const ScanArea& area) {
  BandWalk walk;
  walk.backwards = options.backwards != 0;
  walk.skipsOdd = options.scale != 0;
  const int direction = walk.backwards ? -1 : 1;
  walk.bandHeight = walk.skipsOdd ? 2 * kIconSide : kIconSide;
  walk.columnStep = direction * (walk.skipsOdd ? 2 : 1);
  walk.rowStep = direction;
  walk.firstColumn = walk.backwards ? area.right : area.left;
  walk.firstRow = walk.backwards ? area.bottom : area.top;
  walk.height = std::int64_t{area.bottom} - area.top;
  walk.stepsPerBand = (std::int64_t{area.right} - area.left) * kIconSide;

  // Where the 16-bit walk raises error 6, in the order it meets the values:
  // the height at the start; at the start of the first band its steps; at
  // the start of each band the row that ends it.
  const auto raiseAt = [&walk](std::int64_t band) {
    walk.overflows = true;
    walk.overflowBand = band;
  };
  if (outside16(walk.height)) {
    raiseAt(0);
    return walk;
  }
  walk.bandCount = bandCountOf(walk.skipsOdd, walk.height);
  if (walk.bandCount <= 0) return walk;
  if (outside16(walk.stepsPerBand)) {
    raiseAt(0);
    return walk;
  }
  // Band b ends at row firstRow + (b + 1) x bandHeight in the walk's
  // direction: the bands before `bandsEnding` end within 16 bits.
  const std::int64_t bandsEnding = stepsWithin16(walk.firstRow, std::int64_t{direction} * walk.bandHeight);
  // The columns stay within 16 bits: the last one the walk moves to, after
  // a band's last whole column, never passes the far edge (right, left with
  // option B).
  if (walk.bandCount > bandsEnding) raiseAt(bandsEnding);
  return walk;
}

std::int64_t BandWalk::rowsEnd() const {
  // Also where no band is read: an area beyond 16 bits counts every row.
  if (outside16(height) || outside16(stepsPerBand)) return INT64_MAX;
  if (bandCount <= 0 || stepsPerBand <= 0) return 0;
  if (overflows) return INT64_MAX;
  if (backwards) return std::max<std::int64_t>(firstRow + 1, 0);  // from the bottom row upwards
  return std::max<std::int64_t>(firstRow + bandCount * bandHeight, 0);
}

BandRows bandRowsOf(const BandWalk& walk, std::int64_t band, int width, int height) {
  BandRows rows;
  const int count = walk.bandHeight;
  const int rowStep = walk.rowStep;
  const bool skipsOdd = walk.skipsOdd;
  const std::int64_t first = walk.bandStart(band);
  const std::int64_t last = first + std::int64_t{count - 1} * rowStep;
  if (!skipsOdd && first >= 0 && first < height && last >= 0 && last < height) {
    // Every row on the screen, none skipped: the common band.
    const std::ptrdiff_t stride = std::ptrdiff_t{rowStep} * width;
    std::ptrdiff_t start = static_cast<std::ptrdiff_t>(first) * width;
    for (int row = 0; row < count; ++row, start += stride) rows.start[static_cast<std::size_t>(row)] = start;
    std::fill_n(rows.skipped.begin(), count, false);
    rows.count = count;
    rows.onFirst = 0;
    rows.onEnd = count;
    rows.plain = true;
    rows.keptOnScreen = false;
    return rows;
  }
  bool plain = true, someSkipped = false, keptOnScreen = true;
  int kept = 0;
  // y moves one way: the rows on the screen are one run.
  int onFirst = count, onEnd = count;
  std::int64_t y = first;
  for (int row = 0; row < count; ++row, y += rowStep) {
    const bool onScreen = y >= 0 && y < height;
    const bool skipped = skipsOdd && y % 2 == 1;
    const std::ptrdiff_t start = onScreen ? static_cast<std::ptrdiff_t>(y) * width : -1;
    const auto at = static_cast<std::size_t>(row);
    rows.start[at] = start;
    rows.skipped[at] = skipped;
    if (onScreen && onFirst == count) onFirst = row;
    if (!onScreen && onFirst < count && onEnd == count) onEnd = row;
    plain = plain && onScreen && !skipped;
    someSkipped = someSkipped || skipped;
    if (skipsOdd && !skipped) {
      rows.keptStart[static_cast<std::size_t>(kept++)] = start;
      keptOnScreen = keptOnScreen && onScreen;
    }
  }
  rows.count = count;
  rows.onFirst = onFirst;
  rows.onEnd = onEnd;
  rows.plain = plain;
  rows.someSkipped = someSkipped;
  rows.keptCount = kept;
  rows.keptOnScreen = skipsOdd && keptOnScreen;
  return rows;
}

}  // namespace tesselor
