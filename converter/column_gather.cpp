/*
 * Turns a 16-column block of 30 pixel rows into 16 runs of 30 looked-up bytes, one run per column.
 * The rows are loaded and checked first, then translated, transposed as two 16 x 16 halves and
 * stored, so a refused block leaves the output untouched. The chosen gather is one setting for the
 * whole program, read by haveShuffles and not by the gather itself, so callers ask haveShuffles
 * first.
 */
#include "converter/column_gather.h"

#include "converter/band_walk.h"
#include "platform/processor_features.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <array>

#include "converter/icon_format.h"

namespace tesselor {

using iconformat::kIconSide;

__attribute__((target("ssse3"))) bool gatherSixteenColumns(const std::uint8_t* pixels, const BandRows& rows,
                                                           int firstColumn, const std::uint8_t* lookup,
                                                           std::uint8_t* out) {
  const std::ptrdiff_t* rowStart = rows.start.data();
  __m128i block[32];  // (a plain array: std::array would drop the vector type's alignment)
  __m128i seen = _mm_setzero_si128();
  for (std::size_t row = 0; row < kIconSide; ++row) {
    block[row] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + rowStart[row] + firstColumn));
    // Gathers the bits set anywhere in the block, so one test after the loop covers all 480
    // pixels.
    seen = _mm_or_si128(seen, block[row]);
  }
  // The shuffle indexes by a byte's low four bits, and gives 0 if its top bit is set: pixel 0x12
  // would be looked up as 2. Such blocks have to be refused before the lookup.
  const __m128i high = _mm_and_si128(seen, _mm_set1_epi8(static_cast<char>(0xF0)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) return false;
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lookup));
  for (std::size_t row = 0; row < kIconSide; ++row) block[row] = _mm_shuffle_epi8(table, block[row]);
  // Pads the second half to 16 rows; these zeros become the two spare bytes at the end of each
  // column.
  block[30] = block[31] = _mm_setzero_si128();
  // Two 16 x 16 transposes (rows 0-15, rows 16-31): four rounds of
  // interleaving pairs, after which vector i holds the column whose number
  // is i with its four bits reversed.
  for (std::size_t half = 0; half < 2; ++half) {
    // The rounds alternate between x and y, so none overwrites its own input, and the fourth
    // leaves the result in block.
    __m128i* x = block + 16 * half;
    __m128i y[16];
    for (std::size_t i = 0; i < 8; ++i) {
      y[i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
      y[i + 8] = _mm_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
      x[i] = _mm_unpacklo_epi16(y[2 * i], y[2 * i + 1]);
      x[i + 8] = _mm_unpackhi_epi16(y[2 * i], y[2 * i + 1]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
      y[i] = _mm_unpacklo_epi32(x[2 * i], x[2 * i + 1]);
      y[i + 8] = _mm_unpackhi_epi32(x[2 * i], x[2 * i + 1]);
    }
    for (std::size_t i = 0; i < 8; ++i) {
      x[i] = _mm_unpacklo_epi64(y[2 * i], y[2 * i + 1]);
      x[i + 8] = _mm_unpackhi_epi64(y[2 * i], y[2 * i + 1]);
    }
  }
  // Undoes the bit reversal: column 1 (0001) is in vector 8 (1000), column 3 (0011) in vector 12
  // (1100).
  constexpr std::array<std::size_t, 16> kVectorOfColumn{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (std::size_t column = 0; column < 16; ++column) {
    const std::size_t vector = kVectorOfColumn[column];
    // Columns lie 30 bytes apart but 32 are stored, so ascending order matters: column 1 starts at
    // byte 30 and replaces column 0's two padding bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column * kIconSide), block[vector]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column * kIconSide + 16), block[16 + vector]);
  }
  return true;
}

}  // namespace tesselor

#else

namespace tesselor {

bool gatherSixteenColumns(const std::uint8_t*, const BandRows&, int, const std::uint8_t*, std::uint8_t*) {
  return false;
}

}  // namespace tesselor
#endif

namespace tesselor {
namespace {

ColumnGather chosenGather = ColumnGather::FastestAvailable;

}  // namespace

void setColumnGather(ColumnGather gather) { chosenGather = gather; }

bool haveShuffles() { return chosenGather == ColumnGather::FastestAvailable && processorHasByteShuffles(); }

}  // namespace tesselor
