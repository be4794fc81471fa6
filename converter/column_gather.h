#pragma once
// Columns of a 30-row band read off a screen of one byte per pixel, sixteen
// at a time: the icon scan's inner step where the processor has the shuffles
// for it (x86-64 with SSSE3). Elsewhere it takes nothing and the scan reads
// column by column.

#include <cstddef>
#include <cstdint>

namespace tesselor {

struct BandRows;

// Sixteen whole columns of a 30-row band, each the pixel bytes of its 30
// rows, for screens whose pixels are below 16: the rows are read 16 columns
// at a time, their bytes looked up in the first 16 of `lookup` with one
// shuffle, and the 16 x 30 block turned into columns with unpacks; a plain
// walk makes about 4 instructions per byte, this well under 1. The band's 30
// rows are `rows` (all on the screen, none skipped), starting at `pixels` +
// rows.start[row]; the block's first column is `firstColumn`, and the 16
// columns lie on the screen. Writes 482 bytes at `out` (the last 2 belong to
// the next column, which writes them again); returns false, having written
// nothing, when a pixel is 16 or more. Only where haveShuffles(); on other
// processors than x86-64 it writes nothing and returns false.
bool gatherSixteenColumns(const std::uint8_t* pixels, const BandRows& rows, int firstColumn, const std::uint8_t* lookup,
                          std::uint8_t* out);

// Whether the scan takes columns with gatherSixteenColumns: x86-64 with
// SSSE3, unless the plain walk was chosen; false on every other processor.
bool haveShuffles();

// How the scan takes a band's columns: sixteen at a time with the
// processor's shuffles where it has them (from the start), or always the
// plain walk, column by column, as on other processors: the reference the
// tests compare the shuffles with on the same screens.
enum class ColumnGather { FastestAvailable, Plain };
void setColumnGather(ColumnGather gather);

}  // namespace tesselor
