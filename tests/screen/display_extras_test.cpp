/*
 * Each case runs on a fresh screen: it sets the mode, marks a pixel, hands over a plane marked
 * elsewhere, then reads pixels and pixel generation back to tell a plane taken from one refused
 * with IllegalFunctionCall.
 */
#include "screen/display_extras.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/numbered_error.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

struct PlaneCase {
  int mode;
  // One byte per pixel: mode 13 takes 320 * 200 = 64000.
  std::size_t size;
  bool taken;  // else error 5
};

// A whole plane takes the screen's pixels only in a graphics mode and only
// at the mode's size; a refused plane leaves the screen as it was.
TEST(DisplayExtras, APlaneReplacesThePixelsOnlyInAGraphicsModeAndAtItsSize) {
  // 640 * 480 - 1 is one byte short, so a plane that nearly fits must be refused too.
  const PlaneCase cases[] = {{13, 320 * 200, true},  {12, 640 * 480, true},  {11, 640 * 480, true},
                             {13, 640 * 480, false}, {12, 320 * 200, false}, {12, 640 * 480 - 1, false},
                             {0, 0, false},          {0, 80 * 25, false}};
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.size) + " bytes");
    testing::RecordingPresenter presenter;
    TypedAheadKeys keys = TypedAheadKeys::fromText("");
    ScreenServices screen(presenter, keys);
    screen.setDisplayMode(c.mode);
    if (screen.mode().graphics) screen.setPixel(1, 0, 1);
    ZeroPages plane(c.size);
    // Offset 2 is pixel (2, 0); the plane of size 0 has no such byte to write.
    if (c.size > 2) plane[2] = 1;
    // Read after setPixel, so that a later difference comes from replacePixels alone.
    const std::uint64_t generation = screen.pixelGeneration();
    DisplayExtras extras(screen);
    if (c.taken) {
      extras.replacePixels(std::move(plane));
      EXPECT_EQ(screen.getPixel(1, 0), 0);
      EXPECT_EQ(screen.getPixel(2, 0), 1);
      EXPECT_GT(screen.pixelGeneration(), generation);
    } else {
      try {
        extras.replacePixels(std::move(plane));
        ADD_FAILURE() << "no error raised";
      } catch (const NumberedError& error) {
        EXPECT_EQ(error.code(), errorcode::IllegalFunctionCall);
      }
      if (screen.mode().graphics) {
        EXPECT_EQ(screen.getPixel(1, 0), 1);
      }
      EXPECT_EQ(screen.pixelGeneration(), generation);
    }
  }
}

}  // namespace
}  // namespace tesselor
