#include "converter/decoding_stage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "lzw_test_support.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/gif_fixtures.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// A 640 x 480 picture in 16 colours decoded in mode 12, with the icon scan
// reading rows 0 to 329 only.
class RowsRead : public ::testing::Test {
 protected:
  RowsRead()
      : picture(testing::photoLikePicture(640, 480, 4, 5)),
        file(testing::encodeWithGiflib(picture)),
        expected(testing::decodeWithGiflib(file)),
        keys(TypedAheadKeys::fromText("")),
        screen(presenter, keys),
        handlers(screen) {
    options.displayMode = 12;
  }

  DecodeEnd decode() {
    std::optional<testing::WalkedGif> walked = testing::walkGif(file);
    EXPECT_TRUE(walked);
    const testing::Bytes rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
    MemoryDataSource source(rest);
    LzwDecoder decoder;
    return decodeOntoScreen(decoder, source, walked->info, options, PicturePalette{}, screen, handlers, kRowsRead);
  }
  // The rows from `first` to `last` - 1 as giflib decodes them?
  bool rowsAsDecoded(int first, int last) const {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < 640; ++x)
        if (screen.getPixel(x, y) != expected[static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)])
          return false;
    return true;
  }
  bool rowsBlank(int first, int last) const {
    for (int y = first; y < last; ++y)
      for (int x = 0; x < 640; ++x)
        if (screen.getPixel(x, y) != 0) return false;
    return true;
  }

  static constexpr int kRowsRead = 330;
  testing::Picture picture;
  testing::Bytes file;
  std::vector<std::uint8_t> expected;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys;
  ScreenServices screen;
  ErrorHandlers handlers;
  Options options;
};

TEST_F(RowsRead, WhenNothingShowsThePixelsDecodingEndsAtTheFirstRowNotRead) {
  presenter.pixelsShown = false;
  EXPECT_EQ(decode(), DecodeEnd::BelowTarget);
  EXPECT_TRUE(rowsAsDecoded(0, kRowsRead));
  EXPECT_TRUE(rowsBlank(kRowsRead, 480));
  EXPECT_EQ(presenter.bells, 1);
}

TEST_F(RowsRead, APresenterThatShowsThePixelsGetsTheWholePicture) {
  presenter.pixelsShown = true;
  EXPECT_EQ(decode(), DecodeEnd::BelowTarget);  // the picture fills the screen
  EXPECT_TRUE(rowsAsDecoded(0, 480));
}

}  // namespace
}  // namespace tesselor
