#pragma once
// BandWalk: the order in which the icon scan reads the screen, worked out once
// from the options and the scan area, for every reader of it (the icon file
// writer's fast and plain walks, the sixteen-column gather, and the decoding
// stage asking which rows the scan reads).
//
// Band after band of 30 rows (60 with option S); within a band column after
// column from the starting edge; within a column row after row. Without
// option B the walk starts at the top left corner (left, top) and moves right
// and down; with it at the bottom right corner (right, bottom), moving left
// and up. With option S the walk moves two columns at a time, and every
// column and row whose remainder by 2 is 1 (the remainder keeps the
// dividend's sign, so -1 is no such row) gives no byte.
//
// The walk's values are 16-bit: where one would leave 16 bits the walk
// raises error 6 (Overflow) part-way, after the bands read up to that point;
// the walk records where.

#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/icon_format.h"

namespace tesselor {

struct Options;
struct ScanArea;

struct BandWalk {
  bool backwards = false;         // option B
  bool skipsOdd = false;          // option S
  int bandHeight = 0;             // rows a column of a band runs through: 30, 60 with option S
  int columnStep = 0;             // from one column to the next: 1, 2 with option S; negative with option B
  int rowStep = 0;                // from one row to the next: 1, -1 with option B
  std::int64_t firstColumn = 0;   // every band's first column: left, right with option B
  std::int64_t firstRow = 0;      // the first band's first row: top, bottom with option B
  std::int64_t height = 0;        // bottom - top
  std::int64_t bandCount = 0;     // 0 or less reads no band
  std::int64_t stepsPerBand = 0;  // (right - left) x 30; a step reads one pixel
  // Where the walk raises error 6: at the start of band `overflowBand`,
  // before it reads a pixel of it (0 for an area whose height or width
  // leaves 16 bits).
  bool overflows = false;
  std::int64_t overflowBand = 0;

  // The bands the walk reads whole: every band, or those before the one at
  // which it raises error 6.
  std::int64_t bandsRead() const {
    if (overflows) return overflowBand;
    return bandCount > 0 ? bandCount : 0;
  }
  // The steps of a band; 0 for an area with right not past left.
  std::int64_t steps() const { return stepsPerBand > 0 ? stepsPerBand : 0; }
  // Column `column` of every band (from 0).
  std::int64_t columnAt(std::int64_t column) const { return firstColumn + column * columnStep; }
  // The first row of band `band`.
  std::int64_t bandStart(std::int64_t band) const { return firstRow + band * bandHeight * rowStep; }
  // Row `row` (from 0) of band `band`.
  std::int64_t rowAt(std::int64_t band, int row) const { return bandStart(band) + std::int64_t{row} * rowStep; }
  // True when option S leaves out this column or row.
  bool skipped(std::int64_t coordinate) const { return skipsOdd && coordinate % 2 == 1; }
  // True when a column of a band is 30 screen rows one below the other,
  // every one giving a byte, and the columns follow each other to the
  // right: the walk the sixteen-column gather takes.
  bool plainForward() const { return !backwards && !skipsOdd; }

  // The first screen row below every row the walk reads (0 when it reads
  // none): rows from there down may be left undrawn. An area whose walk
  // leaves 16 bits gives INT64_MAX (every row).
  std::int64_t rowsEnd() const;
};

BandWalk bandWalkOf(const Options& options, const ScanArea& area);

// One band of a walk laid on a screen of `width` x `height` pixels of a byte
// each, row y at y x width.
struct BandRows {
  static constexpr int kMostRows = 2 * iconformat::kIconSide;
  // Where each of the band's rows starts in the screen's pixels, -1 off the
  // screen; the first `count` entries only.
  std::array<std::ptrdiff_t, kMostRows> start;
  std::array<bool, kMostRows> skipped;  // by option S
  int count = 0;                        // the band's rows
  // The rows on the screen follow each other: rows onFirst to onEnd - 1.
  int onFirst = 0;
  int onEnd = 0;
  bool plain = false;        // every row on the screen and none skipped
  bool someSkipped = false;  // by option S
  // With option S, the rows it keeps, in order: where each starts (-1 off
  // the screen), how many, and whether all of them are on the screen
  // (false without option S).
  std::array<std::ptrdiff_t, kMostRows> keptStart;
  int keptCount = 0;
  bool keptOnScreen = false;
};

BandRows bandRowsOf(const BandWalk& walk, std::int64_t band, int width, int height);

}  // namespace tesselor
