#pragma once
// Columns of a 30-row band read off a screen of one byte per pixel, sixteen
// at a time: the icon scan's inner step where the processor has the shuffles
// for it (x86-64 with SSSE3).

#include <cstddef>
#include <cstdint>

namespace tesselor {

#if defined(__x86_64__)
// Sixteen whole columns of a 30-row band, each the pixel bytes of its 30
// rows, for screens whose pixels are below 16 (modes 12 and 11): the rows are
// read 16 columns at a time, their bytes looked up in the first 16 of
// `lookup` with one shuffle, and the 16 x 30 block turned into columns with
// unpacks; a plain walk makes about 4 instructions per byte, this well under
// 1. The band's 30 rows start at `pixels` + `rowStart`[row]; the block's
// first column is `firstColumn`. Writes 482 bytes at `out` (the last 2 belong
// to the next column, which writes them again); returns false, having
// written nothing, when a pixel is 16 or more. Only where haveShuffles().
bool gatherSixteenColumns(const std::uint8_t* pixels, const std::ptrdiff_t* rowStart, int firstColumn,
                          const std::uint8_t* lookup, std::uint8_t* out);

// Whether the processor has SSSE3.
bool haveShuffles();
#endif

}  // namespace tesselor
