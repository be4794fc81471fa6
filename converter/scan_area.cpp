#include "converter/scan_area.h"

#include <array>

#include "converter/options.h"
#include "converter/run_warnings.h"
#include "coordinate_file/coordinate_file.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

constexpr std::int16_t kCell = 30;

// The default scan area of each display mode the options can choose: from
// 0, 0 to the screen width less `margin`, down to `bottom` (the 640 x 480
// modes scan down to row 330, not the screen height).
struct DefaultArea {
  int mode;
  int margin;
  int bottom;
};
constexpr std::array<DefaultArea, 3> kDefaultAreas{{{13, 20, 200}, {12, 10, 330}, {11, 10, 330}}};

// 0, 0, 300, 200 in mode 13, 0, 0, 630, 330 in modes 12 and 11.
ScanArea defaultArea(const Options& options) {
  DefaultArea found = kDefaultAreas[0];
  for (const DefaultArea& entry : kDefaultAreas) {
    if (entry.mode == options.displayMode) found = entry;
  }
  ScanArea area;
  area.right = subtract16(options.screenWidth, found.margin);
  area.bottom = checked16(found.bottom);
  return area;
}

bool outsideScreen(const ScanArea& area, const Options& options) {
  return area.left > options.screenWidth || area.right > options.screenWidth || area.top > options.screenHeight ||
         area.bottom > options.screenHeight;
}

bool belowMinimums(const ScanArea& area) {
  return area.left < 0 || area.right < kCell || area.top < 0 || area.bottom < kCell;
}

// Moves single edges onto multiples of 30 along one axis, from `low` to
// `high` on a screen `extent` long. Only the far edge or the near edge moves;
// the extent between them becomes a multiple of 30 only when the other edge
// already lies on one. Every divided value is at least 30 here (validation
// saw to it), and the remainder is taken only of a positive extent.
void snapAxis(std::int16_t& low, std::int16_t& high, std::int16_t extent) {
  if (remainderOf(subtract16(high, low), kCell) == 0) return;
  if (add16(high, 29) > extent) {
    if (low >= kCell) {
      low = multiply16(subtract16(low / kCell, 1), kCell);
    } else {
      high = subtract16(high, remainderOf(subtract16(high, low), kCell));
    }
  } else {
    // A far edge already on a multiple of 30 moves out by a whole 30.
    high = multiply16(add16(high / kCell, 1), kCell);
  }
}

}  // namespace

ScanArea determineScanArea(Options& options, FileSystem& files, ScreenServices& screen) {
  ScanArea area = defaultArea(options);
  CoordinateFields fields;
  if (options.optionState == OptionState::UseCoordinateFile) fields = readCoordinateFile(files);
  // An empty first field leaves the defaults, unchecked, and option S alone.
  if (fields[0].empty()) return area;

  area.left = fields[0].value();
  area.top = fields[1].value();
  area.right = fields[2].value();
  area.bottom = fields[3].value();
  if (outsideScreen(area, options) || belowMinimums(area)) optionError(screen, scanAreaRefusal(options, area));

  snapAxis(area.left, area.right, options.screenWidth);
  snapAxis(area.top, area.bottom, options.screenHeight);
  if (subtract16(area.bottom, area.top) < 2 * kCell) options.scale = 0;
  return area;
}

}  // namespace tesselor
