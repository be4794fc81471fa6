#include "converter/decoding_stage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/options.h"
#include "lzw_test_support.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/gif_fixtures.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// A 640 x 480 picture in 16 colours decoded in mode 12, with the icon scan
// reading rows 0 to 329 only.
class RowsWanted : public ::testing::Test {
 protected:
  RowsWanted()
      : picture(testing::photoLikePicture(640, 480, 4, 5)),
        file(testing::encodeWithGiflib(picture)),
        expected(testing::decodeWithGiflib(file)),
        keys(TypedAheadKeys::fromText("")),
        screen(presenter, keys),
        handlers(screen) {
    options.displayMode = 12;
  }

  DecodeEnd decode(std::int64_t rowsEnd) {
    std::optional<testing::WalkedGif> walked = testing::walkGif(file);
    EXPECT_TRUE(walked);
    const testing::Bytes rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
    MemoryDataSource source(rest);
    LzwDecoder decoder;
    return decodeOntoScreen(decoder, source, walked->info, options, PicturePalette{}, screen, handlers,
                            DecodeRows{rowsEnd, kRowsRead})
        .end;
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

TEST_F(RowsWanted, DecodingEndsAtTheRowsWanted) {
  EXPECT_EQ(decode(kRowsRead), DecodeEnd::BelowTarget);
  EXPECT_TRUE(rowsAsDecoded(0, kRowsRead));
  EXPECT_TRUE(rowsBlank(kRowsRead, 480));
  EXPECT_EQ(presenter.bells, 1);
}

TEST_F(RowsWanted, EveryRowWantedGivesTheWholePicture) {
  EXPECT_EQ(decode(INT64_MAX), DecodeEnd::BelowTarget);  // the picture fills the screen
  EXPECT_TRUE(rowsAsDecoded(0, 480));
}

struct KeyCase {
  const char* name;
  std::string typed;  // keys typed ahead
  bool endCodeFirst;  // the image data starts with the end code
  int top;            // imageTop
  DecodeEnd end;
  bool keyEndedEarly;
  std::int64_t imageRow;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyEndsDecoding : public ::testing::TestWithParam<KeyCase> {};

// A picture 640 wide in mode 12, 7 rows high, decoded through a pipe's
// keys: a key typed ahead is found by the poll after the first code.
TEST_P(KeyEndsDecoding, TheOutcomeSaysWhetherAndAtWhichImageRow) {
  const KeyCase& c = GetParam();
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText(c.typed);
  ScreenServices screen(presenter, keys);
  ErrorHandlers handlers(screen);
  testing::CodeWriter writer;
  if (c.endCodeFirst) {
    writer.put(5, 3);
  } else {
    // Clear, 1, 2, 3, end: three pixels.
    writer.put(4, 3).put(1, 3).put(2, 3).put(3, 3).put(5, 4);
  }
  const testing::FramedData framed = testing::frame(writer.bytes, 255);
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, 640, 0, c.top);
  info.imageHeight = 7;
  Options options;
  options.displayMode = 12;
  MemoryDataSource source(framed.rest);
  LzwDecoder decoder;
  const DecodeOutcome outcome = decodeOntoScreen(decoder, source, info, options, PicturePalette{}, screen, handlers);
  EXPECT_EQ(outcome.end, c.end);
  EXPECT_EQ(outcome.keyEndedEarly, c.keyEndedEarly);
  EXPECT_EQ(outcome.imageRow, c.imageRow);
  EXPECT_EQ(outcome.imageHeight, 7);
}

INSTANTIATE_TEST_SUITE_P(
    DecodingStage, KeyEndsDecoding,
    ::testing::Values(
        KeyCase{"NoKey", "", false, 0, DecodeEnd::EndCode, false, 0},
        KeyCase{"AKeyAfterTheFirstCode", "x", false, 0, DecodeEnd::KeyPressed, true, 0},
        KeyCase{"AKeyAfterTheFirstCodeOfAnImageAtRow100", "x", false, 100, DecodeEnd::KeyPressed, true, 0},
        KeyCase{"AKeyAfterTheFirstCodeOfAnImageAboveTheScreen", "x", false, -5, DecodeEnd::KeyPressed, true, 0},
        // The image data had ended: the key cut nothing short.
        KeyCase{"AKeyAfterTheEndCode", "x", true, 0, DecodeEnd::KeyPressed, false, 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Image data of `count` pixels, each as its own code (a clear code every
// 100 of them, so that the codes stay short), then the end code: a picture
// that can end at any pixel. The widths follow the decoding rule: after a
// clear code, each code but the first fills a slot, and the width grows
// once the slots filled reach 2^width.
testing::FramedData literalStream(const std::vector<std::uint8_t>& pixels, int minCodeSize) {
  const int clearCode = 1 << minCodeSize;
  testing::CodeWriter writer;
  int width = 0;
  int nextFree = 0;
  int sinceClear = 0;
  auto clear = [&] {
    writer.put(clearCode, width == 0 ? minCodeSize + 1 : width);
    width = minCodeSize + 1;
    nextFree = clearCode + 2;
    sinceClear = 0;
  };
  clear();
  for (const std::uint8_t pixel : pixels) {
    if (sinceClear == 100) clear();
    writer.put(pixel, width);
    if (sinceClear++ > 0 && ++nextFree >= (1 << width) && width < 12) ++width;
  }
  writer.put(clearCode + 1, width);
  return testing::frame(writer.bytes, 255);
}

struct PartRowCase {
  const char* name;
  int mode;
  int bitsPerPixel;
  int pixels;    // in the stream, from the top left, rows as wide as the screen
  int rowsRead;  // what the icon scan reads
  int background;
  bool modeBefore;  // the screen is in the mode already, with dots drawn beyond the picture
};

void PrintTo(const PartRowCase& c, std::ostream* out) { *out << c.name; }

class PartRow : public ::testing::TestWithParam<PartRowCase> {};

// Wherever the picture ends, the rest of the screen is what was there: the
// background box on colour 0 after a mode switch, or what was drawn before
// in the same mode outside the box.
TEST_P(PartRow, TheScreenPastThePicturesLastPixelIsAsItWas) {
  const PartRowCase& c = GetParam();
  const DisplayMode mode = *findDisplayMode(c.mode);
  const auto size = static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height);
  const int highest = (1 << c.bitsPerPixel) - 1;
  auto drawn = [&](int value) { return c.mode == 12 ? std::min(value, 15) : c.mode == 11 ? (value != 0) : value; };
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.pixels));
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 13) % static_cast<std::size_t>(highest + 1));

  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  ErrorHandlers handlers(screen);
  std::vector<std::uint8_t> expected(size, 0);
  if (c.modeBefore) {
    // Dots in every 7th byte, within the box and outside it.
    screen.setDisplayMode(c.mode);
    for (std::size_t i = 0; i < size; i += 7) {
      const int value = static_cast<int>(i % 5) + 1;
      screen.setPixel(static_cast<int>(i % static_cast<std::size_t>(mode.width)),
                      static_cast<int>(i / static_cast<std::size_t>(mode.width)), value);
      expected[i] = static_cast<std::uint8_t>(drawn(value));
    }
  }
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      expected[static_cast<std::size_t>(y * mode.width + x)] = static_cast<std::uint8_t>(drawn(c.background));
  const std::size_t shown = std::min(pixels.size(), static_cast<std::size_t>(c.rowsRead * mode.width));
  for (std::size_t i = 0; i < shown; ++i) expected[i] = static_cast<std::uint8_t>(drawn(pixels[i]));

  const testing::FramedData framed = literalStream(pixels, std::max(2, c.bitsPerPixel));
  GifInfo info = testing::streamInfo(std::max(2, c.bitsPerPixel), c.bitsPerPixel, framed.firstBlockLength, mode.width);
  info.backgroundIndex = static_cast<std::int16_t>(c.background);
  Options options;
  options.displayMode = static_cast<std::int16_t>(c.mode);
  MemoryDataSource source(framed.rest);
  LzwDecoder decoder;
  EXPECT_EQ(decodeOntoScreen(decoder, source, info, options, PicturePalette{}, screen, handlers,
                             DecodeRows{c.rowsRead, c.rowsRead})
                .end,
            shown < pixels.size() ? DecodeEnd::BelowTarget : DecodeEnd::EndCode);
  ASSERT_EQ(screen.pixels().size(), size);
  std::size_t firstWrong = size;
  for (std::size_t i = 0; i < size && firstWrong == size; ++i)
    if (screen.pixels()[i] != expected[i]) firstWrong = i;
  EXPECT_EQ(firstWrong, size) << "first wrong pixel at " << firstWrong % static_cast<std::size_t>(mode.width) << ", "
                              << firstWrong / static_cast<std::size_t>(mode.width);
}

INSTANTIATE_TEST_SUITE_P(
    DecodingStage, PartRow,
    ::testing::Values(PartRowCase{"OnePixelMode13", 13, 8, 1, 200, 4, false},
                      PartRowCase{"FifteenPixelsMode13", 13, 8, 15, 200, 4, false},
                      PartRowCase{"SixteenPixelsMode13", 13, 8, 16, 200, 4, false},
                      PartRowCase{"SeventeenPixelsMode13", 13, 8, 17, 200, 4, false},
                      PartRowCase{"OneRowLessOnePixelMode13", 13, 8, 319, 200, 250, false},
                      PartRowCase{"FiftyRowsAndSevenPixelsMode13", 13, 8, 320 * 50 + 7, 200, 9, false},
                      PartRowCase{"ThreePixelsShortOfTheScreenMode13", 13, 8, 64000 - 3, 200, 9, false},
                      PartRowCase{"RowsBeyondTheRowsReadMode13", 13, 8, 320 * 120 + 5, 100, 6, false},
                      PartRowCase{"EndingInTheBoxMode12", 12, 4, 640 * 150 + 100, 330, 5, false},
                      PartRowCase{"EndingRightOfTheBoxMode12", 12, 4, 640 * 150 + 330, 330, 5, false},
                      PartRowCase{"EndingBelowTheBoxMode12", 12, 4, 640 * 250 + 401, 330, 5, false},
                      PartRowCase{"RowsBeyondTheRowsReadMode11", 11, 1, 640 * 340, 330, 1, false},
                      PartRowCase{"AfterDotsInTheSameModeMode12", 12, 4, 640 * 250 + 401, 330, 5, true},
                      PartRowCase{"AfterDotsInTheSameModeMode11", 11, 1, 640 * 150 + 330, 330, 1, true},
                      PartRowCase{"AfterDotsInTheSameModeMode13", 13, 8, 320 * 50 + 7, 200, 2, true},
                      // Values the mode draws otherwise.
                      PartRowCase{"TwoFiftySixColoursMode12", 12, 8, 640 * 150 + 330, 330, 5, false},
                      PartRowCase{"SixteenColoursMode11", 11, 4, 640 * 250 + 401, 330, 0, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
