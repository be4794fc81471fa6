#pragma once
// Gif87Encoder: an IndexedPicture as a GIF87a file in memory, encoded by
// giflib, in the form tesselor's reader accepts:
//
//   offset   size  field
//   0        6     "GIF87a"
//   6        2+2   logical screen width, height = the picture's
//   10       1     0x80 | colour resolution | (bitsPerPixel - 1): a global table
//   11       1     background index 0
//   12       1     aspect byte 0
//   13       3N    the global colour table, N = 2^bitsPerPixel
//   13+3N    1     "," image separator: no extension comes before it
//   14+3N    8     left 0, top 0, width, height
//   22+3N    1     0: no local colour table, not interlaced
//   23+3N    ...   minimum code size, LZW sub-blocks, 0, then ";"

#include <cstdint>
#include <vector>

#include "prepare/palette_mapping.h"

namespace tesselor::prepare {

std::vector<std::uint8_t> encodeGif87(const IndexedPicture& picture);

}  // namespace tesselor::prepare
