#pragma once
// The icons an index lists, laid out at their index positions and drawn in
// the reference palette's colours.

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "screen/rgb_image.h"
#include "tixview/icon_index.h"

namespace tesselor::tixview {

inline constexpr int kIconSide = 30;
inline constexpr int kIconBytes = kIconSide * kIconSide;

struct IconSheet {
  RgbImage image;                  // covers every icon; black between them
  std::vector<std::string> files;  // the icon image files read, as the index first names them
  long outOfRangeBytes = 0;        // pixel bytes outside 0 to 15
};

// The whole of a file found whatever its case on disk; ViewError when it is
// missing ("tixview: PI1.ico: no such file") or cannot be read.
std::vector<std::uint8_t> readWholeFile(FileSystem& files, const std::string& name);

// The colour a pixel byte is drawn in: the reference colour of a value 0 to
// 15; any other value (16 from option N in mode 13) as a magenta and black
// checker, by the pixel's place, so that it stands out.
std::uint32_t colourOfPixelByte(int value, int x, int y);

// Reads every icon the records name, each file found whatever its case on
// disk, icon k of a file at byte 900 x k (byte 30 x c + r of an icon is its
// column c, row r). Raises ViewError for a missing file ("tixview: PI1.ico:
// no such file") or one too short for an icon it should hold.
IconSheet buildIconSheet(const std::vector<IconRecord>& records, FileSystem& files);

}  // namespace tesselor::tixview
