#include "screen/screen_services.h"

#include <gtest/gtest.h>

#include "platform/numbered_error.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

TEST(ScreenServices, SmokeStartsInTextMode) {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  EXPECT_EQ(screen.mode().number, 0);
}

}  // namespace
}  // namespace tesselor
