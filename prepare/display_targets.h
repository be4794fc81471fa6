#pragma once
// The converter's three display modes as tessprep prepares pictures for
// them: one row per option letter, with the screen the picture is fitted
// to, the scan area tesselor takes when no co-ordinate file is used, and
// how many colours a picture may keep with its own palette.

#include <array>

namespace tesselor::prepare {

struct DisplayTarget {
  int option;       // the converter's option letter 0, 1 or 2
  int displayMode;  // the VGA mode the converter draws in
  int screenWidth;
  int screenHeight;
  int scanRight;  // default scan area: 0, 0 to scanRight, scanBottom
  int scanBottom;
  int pictureColours;  // at most this many colours with --palette picture
};

//                                                 option mode width height right bottom colours
inline constexpr std::array<DisplayTarget, 3> kDisplayTargets{{
    {0, 13, 320, 200, 300, 200, 256},
    {1, 12, 640, 480, 630, 330, 16},
    {2, 11, 640, 480, 630, 330, 2},
}};

inline constexpr const DisplayTarget& displayTarget(int option) {
  return kDisplayTargets[static_cast<std::size_t>(option)];
}

}  // namespace tesselor::prepare
