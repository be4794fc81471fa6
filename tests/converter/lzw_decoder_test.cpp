#include "converter/lzw_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "converter/decoding_stage.h"
#include "converter/error_handlers.h"
#include "converter/lzw_tables.h"
#include "converter/options.h"
#include "lzw_test_support.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/gif_fixtures.h"
#include "support/param_names.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

using testing::ByteVector;
using testing::CodeWriter;
using testing::CountingKeys;
using testing::FramedData;
using testing::RecordingTarget;

// Fast: the fast decoder while keys can come, so that it polls after every
// code; FastNoKeys: the fast decoder told that no key can ever come, so that
// it runs its loop without polls (the polls still count); Reference: the
// step-by-step decoder.
enum class Path { Fast, FastNoKeys, Reference };

// Passes the polls on, but says no key can come.
class NoKeyCanCome : public KeyPoller {
 public:
  explicit NoKeyCanCome(KeyPoller& keys) : keys_(keys) {}
  std::string pollKey() override { return keys_.pollKey(); }
  bool keyCanCome() override { return false; }

 private:
  KeyPoller& keys_;
};

DecodeResult decodeResultWith(Path path, LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                              PixelTarget& target, KeyPoller& keys, const DecodeRows& rows = {}) {
  if (path == Path::Reference) return decoder.decodeReference(source, info, target, keys, rows);
  if (path == Path::FastNoKeys) {
    NoKeyCanCome noKeys(keys);
    return decoder.decodeStream(source, info, target, noKeys, rows);
  }
  return decoder.decodeStream(source, info, target, keys, rows);
}

DecodeEnd decodeWith(Path path, LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                     KeyPoller& keys, const DecodeRows& rows = {}) {
  return decodeResultWith(path, decoder, source, info, target, keys, rows).end;
}

const char* pathName(Path path) {
  return path == Path::Fast ? "Fast" : path == Path::FastNoKeys ? "FastNoKeys" : "Reference";
}

// ---------------------------------------------------------------------------
// Hand-built streams: the pixels, worked out by hand from the codes.

struct Code {
  int code;
  int width;
};

struct HandCase {
  const char* name;
  int minCodeSize;
  int bitsPerPixel;
  std::vector<Code> codes;
  std::vector<int> pixels;
  DecodeEnd end;
  std::size_t blockSize = 255;
};

std::vector<HandCase> handCases() {
  return {
      // Codes 3 bits wide; the fourth code takes bits 9-11 of a stream cut
      // into 1-byte sub-blocks, the third straddles the first length byte.
      // Slot 7 filled by the fourth code: the end code is 4 bits wide.
      {"CodeStraddlingALengthByteLosesNoBit",
       2,
       2,
       {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {5, 4}},
       {1, 1, 1},
       DecodeEnd::EndCode,
       1},
      // First code 1 fills slot 6 with (0, 1); code 6 then draws 0, 1.
      {"StreamWithoutClearCodeFillsFirstFreeFromZero",
       2,
       2,
       {{1, 3}, {2, 3}, {6, 4}, {5, 4}},
       {1, 2, 0, 1},
       DecodeEnd::EndCode},
      // Slot 6 = 1,1 and slot 7 = 1,1 give width 4; the clear code brings
      // back width 3 and slot 6, which code 6 then names as 2 + its first
      // pixel.
      {"MidStreamClearCodeResetsWidthAndSlots",
       2,
       2,
       {{4, 3}, {1, 3}, {1, 3}, {6, 3}, {4, 4}, {2, 3}, {6, 3}, {5, 3}},
       {1, 1, 1, 1, 2, 2, 2},
       DecodeEnd::EndCode},
      // Code 7 while nextFree is 6: the previous string (1) plus its first
      // pixel. Slot 6 = (1, 1); then code 2 stores slot 7 = (7, 2).
      {"CodePastNextFreeIsPreviousStringPlusItsFirstPixel",
       2,
       2,
       {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 4}},
       {1, 1, 1, 2},
       DecodeEnd::EndCode},
      // With minimum code size 2 the width grows right after slot 7 is
      // filled (2 codes after the one following the clear code), and again
      // after slot 15 (8 codes later).
      {"WidthGrowsRightAfterSlotTwoToTheMPlusOneMinusOne",
       2,
       2,
       {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {3, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {0, 4}, {1, 4}, {2, 4}, {3, 5}, {5, 5}},
       {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3},
       DecodeEnd::EndCode},
      // A clear code at once followed by the end code: one pixel, the end
      // code (5) AND pixelMask (255 for 8 bits per pixel).
      {"ClearThenEndDrawsEndCodeMasked", 2, 8, {{4, 3}, {5, 3}}, {5}, DecodeEnd::EndCode},
      {"ClearThenEndDrawsEndCodeMaskedToOne", 2, 2, {{4, 3}, {5, 3}}, {1}, DecodeEnd::EndCode},
      // The code after a clear code is drawn even when it is a clear code
      // (4 AND 3 = 0). Slot 6 = (4, 1): slot 4 is never filled, its walk is
      // suffix 0 then prefix 0, so code 6 draws 0, 0, 1.
      {"CodeAfterClearIsDrawnEvenWhenItIsAClearCode",
       2,
       2,
       {{4, 3}, {4, 3}, {1, 3}, {6, 3}, {5, 4}},
       {0, 1, 0, 0, 1},
       DecodeEnd::EndCode},
      // Codes up to pixelMask are pixels whatever the minimum code size:
      // with 8 bits per pixel code 6 is pixel 6 although slot 6 is filled;
      // code 8 (= nextFree) is 6 plus its first pixel.
      {"CodesUpToPixelMaskAreDrawnLiterally",
       2,
       8,
       {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {8, 4}, {5, 4}},
       {1, 2, 6, 6, 6},
       DecodeEnd::EndCode},
      // Decoding ends after the end code alone, before the rest.
      {"EndCodeEndsDecoding", 2, 2, {{4, 3}, {3, 3}, {5, 3}, {1, 3}, {1, 3}}, {3}, DecodeEnd::EndCode},
  };
}

class HandBuiltStream : public ::testing::TestWithParam<std::pair<HandCase, Path>> {};

TEST_P(HandBuiltStream, DrawsTheHandWorkedPixels) {
  const HandCase& hand = GetParam().first;
  CodeWriter writer;
  for (const Code& code : hand.codes) writer.put(code.code, code.width);
  ByteVector data = writer.bytes;
  FramedData framed = testing::frame(data, hand.blockSize);
  GifInfo info = testing::streamInfo(hand.minCodeSize, hand.bitsPerPixel, framed.firstBlockLength);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 4);
  CountingKeys keys;
  EXPECT_EQ(decodeWith(GetParam().second, decoder, source, info, target, keys), hand.end);
  EXPECT_EQ(target.stream(hand.pixels.size()), hand.pixels);
  EXPECT_EQ(target.plotted(), static_cast<std::int64_t>(hand.pixels.size()));
}

std::vector<std::pair<HandCase, Path>> handCasesOnEveryPath() {
  std::vector<std::pair<HandCase, Path>> all;
  for (const HandCase& hand : handCases()) {
    all.emplace_back(hand, Path::Fast);
    all.emplace_back(hand, Path::FastNoKeys);
    all.emplace_back(hand, Path::Reference);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, HandBuiltStream, ::testing::ValuesIn(handCasesOnEveryPath()),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param.first.name) + "_" + pathName(testInfo.param.second);
                         });

// Every path, for the behaviours that do not depend on the polls.
class EveryPath : public ::testing::TestWithParam<Path> {};
INSTANTIATE_TEST_SUITE_P(LzwDecoder, EveryPath, ::testing::Values(Path::Fast, Path::FastNoKeys, Path::Reference),
                         [](const auto& testInfo) { return pathName(testInfo.param); });

// The paths that poll after every code.
class PollingPaths : public ::testing::TestWithParam<Path> {};
INSTANTIATE_TEST_SUITE_P(LzwDecoder, PollingPaths, ::testing::Values(Path::Fast, Path::Reference),
                         [](const auto& testInfo) { return pathName(testInfo.param); });

// With minimum code size m the clear code is 2^m and the end code 2^m + 1
// (the GIF format's rule); every other code is decoded through its string.
TEST(LzwDecoder, OnlyTheClearAndEndCodesAreNotStringCodes) {
  for (int minCodeSize = 1; minCodeSize <= 11; ++minCodeSize) {
    SCOPED_TRACE(minCodeSize);
    const Parameters params = parametersOf(testing::streamInfo(minCodeSize, std::min(minCodeSize, 8), 1));
    const int clear = 1 << minCodeSize;
    EXPECT_TRUE(isStringCode(0, params));
    EXPECT_TRUE(isStringCode(clear - 1, params));
    EXPECT_FALSE(isStringCode(clear, params));
    EXPECT_FALSE(isStringCode(clear + 1, params));
    EXPECT_TRUE(isStringCode(clear + 2, params));
    EXPECT_TRUE(isStringCode(4095, params));
  }
}

TEST_P(EveryPath, WorkedExampleDecodesAsWorkedOutByHand) {
  // The 4 x 2 picture taken apart in FIXTURES.md: header fields, then the
  // image data from offset 37 on.
  const ByteVector file{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x04, 0x00, 0x02, 0x00, 0x91, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x2C, 0x00, 0x00, 0x00, 0x00,
                        0x04, 0x00, 0x02, 0x00, 0x00, 0x02, 0x04, 0x8C, 0x23, 0x32, 0x50, 0x00, 0x3B};
  std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  ASSERT_TRUE(walked);
  EXPECT_EQ(walked->info.minCodeSize, 2);
  EXPECT_EQ(walked->info.firstBlockLength, 4);
  EXPECT_EQ(walked->info.imageRight, 3);
  EXPECT_EQ(walked->dataOffset, 37u);
  LzwDecoder decoder;
  MemoryDataSource source(std::span<const std::uint8_t>(file).subspan(37));
  RecordingTarget target(4, 3);
  CountingKeys keys;
  EXPECT_EQ(decodeWith(GetParam(), decoder, source, walked->info, target, keys), DecodeEnd::EndCode);
  EXPECT_EQ(target.stream(8), (std::vector<int>{1, 1, 1, 1, 2, 2, 3, 0}));
  EXPECT_EQ(target.plotted(), 8);
  // One poll per code (none when no key can come).
  if (GetParam() != Path::FastNoKeys) {
    EXPECT_EQ(keys.polls(), 8);
  }
}

// Codes 4, 1, 2, 6, 7, 5 (3, 3, 3, 3, 4, 4 bits) draw 1, 2, 1, 2, 2, 1.
ByteVector sixCodes() {
  CodeWriter writer;
  writer.put(4, 3).put(1, 3).put(2, 3).put(6, 3).put(7, 4).put(5, 4);
  return writer.bytes;  // 3 bytes
}
const std::vector<int> kSixCodesPixels{1, 2, 1, 2, 2, 1};

std::vector<int> decodeBytes(Path path, const ByteVector& rest, int firstBlockLength, DecodeEnd* end = nullptr) {
  LzwDecoder decoder;
  MemoryDataSource source(rest);
  RecordingTarget target(4096, 2);
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, firstBlockLength);
  DecodeEnd result = decodeWith(path, decoder, source, info, target, keys);
  if (end) *end = result;
  return target.stream(static_cast<std::size_t>(target.plotted()));
}

TEST_P(EveryPath, ZeroLengthSubBlockMakesEveryLaterByteData) {
  ByteVector data = sixCodes();
  // One data byte, a length byte of 0, then the other two data bytes: the
  // first of them (a 1 would be a length byte in a normal stream) is data.
  ByteVector rest{data[0], 0x00, data[1], data[2]};
  DecodeEnd end{};
  EXPECT_EQ(decodeBytes(GetParam(), rest, 1, &end), kSixCodesPixels);
  EXPECT_EQ(end, DecodeEnd::EndCode);
}

TEST_P(EveryPath, FirstBlockLengthZeroMakesTheFirstByteALengthByte) {
  ByteVector data = sixCodes();
  ByteVector rest{3, data[0], data[1], data[2], 0, 0x3B};
  EXPECT_EQ(decodeBytes(GetParam(), rest, 0), kSixCodesPixels);
}

TEST_P(EveryPath, NoEndCodeAfterZeroLengthBlockDecodesTheTrailerAsData) {
  // 4, 1 then the data ends: the zero-length block makes the trailer 0x3B
  // data.
  CodeWriter writer;
  writer.put(4, 3).put(1, 3);
  ByteVector rest{writer.bytes[0], 0x00, 0x3B};
  // Byte 0 holds 4 | 1 << 3 = 12, bits 6 and 7 zero; 0x3B = 00111011.
  // Third code: bits 6, 7 of byte 0 (0, 0) and bit 0 of 0x3B (1): 4, a clear.
  // The code after it: bits 1-3 of 0x3B (1, 0, 1): 5, the end code, drawn
  // masked as 1, and the pass's code: decoding ends.
  DecodeEnd end{};
  EXPECT_EQ(decodeBytes(GetParam(), rest, 1, &end), (std::vector<int>{1, 1}));
  EXPECT_EQ(end, DecodeEnd::EndCode);
}

// ---------------------------------------------------------------------------
// A file that ends before its end code: past its end every byte reads as 0,
// and decoding goes on until nextFree has passed 4096.

// The rule for what follows the last code that took a bit of the file: each
// zero code draws one pixel 0 (code 0 is always a root pixel) and counts
// nextFree on, up to 4097; the first code read past the end that finds
// nextFree at 4097 is drawn too, and is the last. So a zero code read first
// with nextFree n is followed by 4097 - n more.
std::size_t zeroCodesUntilTheEnd(int nextFree) { return static_cast<std::size_t>(4097 - nextFree + 1); }

// Framed in sub-blocks of 255, the file stopping right after the data (no
// zero-length block, no trailer).
FramedData endingWithTheData(const ByteVector& data) {
  FramedData framed = testing::frame(data, 255);
  framed.rest.erase(framed.rest.end() - 2, framed.rest.end());
  return framed;
}

struct TruncatedCase {
  const char* name;
  int minCodeSize;
  int bitsPerPixel;
  ByteVector data;          // the image data, before it is framed
  std::size_t keptBytes;    // of `data`, in the file
  std::vector<int> pixels;  // worked out by hand, up to the first zero code
  int nextFreeAtFirstZero;  // by hand; 0: the cut code was the last
};

// Clear, 0, then codes i % 4 for i = 1..4090 at the widths of GIF's
// code-size rule: slot 5 + i gets (i - 1) % 4, i % 4, so slots 6..4095 are
// all filled and nextFree is 4096. Then 12-bit codes 4095 (the pixels 1, 2,
// counting nextFree on to 4097) and 3.
struct FullTable {
  CodeWriter writer;
  std::vector<int> pixels{0};
  FullTable() {
    writer.put(4, 3).put(0, 3);
    for (int i = 1; i <= 4090; ++i) {
      int width = 0;
      while ((1 << width) <= 5 + i) ++width;
      writer.put(i % 4, width);
      pixels.push_back(i % 4);
    }
    writer.put(4095, 12).put(3, 12);
    for (int pixel : {1, 2, 3}) pixels.push_back(pixel);
  }
  // The string of a code of that table.
  static std::vector<int> stringOf(int code) {
    if (code <= 3) return {code};
    return {(code - 6) % 4, (code - 5) % 4};
  }
};

std::vector<TruncatedCase> truncatedCases() {
  std::vector<TruncatedCase> cases;
  {
    // Root codes 1, 2, 3, 0, 1, 2, 3, 0 after the clear code: 3 + 3 + 3 + 3
    // bits, then 4-bit codes once slot 7 is filled: 32 bits, 4 whole bytes.
    // Seven codes after the one following the clear code: nextFree 13.
    CodeWriter writer;
    writer.put(4, 3).put(1, 3).put(2, 3).put(3, 3);
    for (int code : {0, 1, 2, 3, 0}) writer.put(code, 4);
    cases.push_back(
        {"EndBetweenCodesThenZeroCodes", 2, 2, writer.bytes, writer.bytes.size(), {1, 2, 3, 0, 1, 2, 3, 0}, 13});
  }
  {
    // Code 7 at bits 6-8: the file's one byte keeps its bits 1, 1; the bit
    // 1 that is lost reads as 0, so the code is 3, pixel 3; it counts
    // nextFree on to 7.
    CodeWriter writer;
    writer.put(4, 3).put(1, 3).put(7, 3);
    cases.push_back({"CodeCutInTwoIsCompletedWithZeroBits", 2, 2, writer.bytes, 1, {1, 3}, 7});
  }
  {
    // The table was full (nextFree 4097) before the file ended: the first
    // zero code is the last.
    FullTable full;
    cases.push_back(
        {"TableAlreadyFullEndsAfterOneZeroCode", 2, 2, full.writer.bytes, full.writer.bytes.size(), full.pixels, 4097});
  }
  {
    // The same, then code 4095 cut by the end: the k bits of it the file
    // keeps are all 1, so it reads as 2^k - 1; found nextFree at 4097, it is
    // drawn and is the last.
    FullTable full;
    const int start = full.writer.bitCount;
    full.writer.put(4095, 12);
    const std::size_t kept = static_cast<std::size_t>(start / 8 + 1);
    const int keptBits = 8 * static_cast<int>(kept) - start;
    std::vector<int> pixels = full.pixels;
    for (int pixel : FullTable::stringOf((1 << keptBits) - 1)) pixels.push_back(pixel);
    cases.push_back({"TableAlreadyFullCutCodeIsTheLast", 2, 2, full.writer.bytes, kept, pixels, 0});
  }
  // No image data at all: the first sub-block's length read past the end is
  // 0, so is every byte after it; the stream has no clear code, so its first
  // code fills slot firstFree.
  cases.push_back({"FileEndsRightAfterTheMinimumCodeSize", 2, 2, {}, 0, {}, 6});
  cases.push_back({"FileEndsRightAfterMinimumCodeSize8", 8, 8, {}, 0, {}, 258});
  return cases;
}

void PrintTo(const TruncatedCase& cut, std::ostream* os) { *os << cut.name; }
void PrintTo(Path path, std::ostream* os) { *os << pathName(path); }

class TruncatedStream : public ::testing::TestWithParam<std::pair<TruncatedCase, Path>> {};

TEST_P(TruncatedStream, DecodesZeroBytesPastTheEndUntilNextFreePasses4096) {
  const TruncatedCase& cut = GetParam().first;
  std::vector<int> expected = cut.pixels;
  if (cut.nextFreeAtFirstZero != 0) expected.resize(expected.size() + zeroCodesUntilTheEnd(cut.nextFreeAtFirstZero), 0);

  FramedData framed;
  if (cut.keptBytes != 0) {
    framed =
        endingWithTheData(ByteVector(cut.data.begin(), cut.data.begin() + static_cast<std::ptrdiff_t>(cut.keptBytes)));
  }
  GifInfo info = testing::streamInfo(cut.minCodeSize, cut.bitsPerPixel, framed.firstBlockLength);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 4);
  CountingKeys keys;
  EXPECT_EQ(decodeWith(GetParam().second, decoder, source, info, target, keys), DecodeEnd::EndOfData);
  EXPECT_EQ(target.plotted(), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(target.stream(expected.size()), expected);
}

std::vector<std::pair<TruncatedCase, Path>> truncatedCasesAllPaths() {
  std::vector<std::pair<TruncatedCase, Path>> all;
  for (const TruncatedCase& cut : truncatedCases()) {
    for (Path path : {Path::Fast, Path::FastNoKeys, Path::Reference}) all.emplace_back(cut, path);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, TruncatedStream, ::testing::ValuesIn(truncatedCasesAllPaths()),
                         [](const auto& testInfo) {
                           return std::string(testInfo.param.first.name) + "_" + pathName(testInfo.param.second);
                         });

TEST_P(PollingPaths, KeyPressPastTheEndOfTheFileEndsDecodingAtOnce) {
  // The file ends after the clear code and code 1; the key is found after
  // the third zero code.
  CodeWriter writer;
  writer.put(4, 3).put(1, 3);
  const FramedData framed = endingWithTheData(writer.bytes);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 2);
  CountingKeys keys(4);
  EXPECT_EQ(decodeWith(GetParam(), decoder, source, testing::streamInfo(2, 2, framed.firstBlockLength), target, keys),
            DecodeEnd::KeyPressed);
  EXPECT_EQ(target.stream(5), (std::vector<int>{1, 0, 0, 0, -1}));
}

TEST_P(EveryPath, FullTableWithoutClearCodeGoesOnWithTwelveBitCodes) {
  // After the clear code, code 0 and then codes i % 4 for i = 1..4090 fill
  // slots 6..4095, code i being read at the width GIF's code-size rule gives
  // for nextFree = 5 + i. Slot 4095 = (4089 % 4, 4090 % 4) = 1, 2. The table
  // is then full: code 4095 draws 1, 2 and adds nothing; codes stay 12 bits.
  CodeWriter writer;
  writer.put(4, 3).put(0, 3);
  std::vector<int> pixels{0};
  for (int i = 1; i <= 4090; ++i) {
    int width = 0;
    while ((1 << width) <= 5 + i) ++width;
    writer.put(i % 4, width);
    pixels.push_back(i % 4);
  }
  writer.put(4095, 12).put(3, 12).put(4095, 12).put(5, 12);
  for (int pixel : {1, 2, 3, 1, 2}) pixels.push_back(pixel);
  FramedData framed = testing::frame(writer.bytes, 255);
  DecodeEnd end{};
  EXPECT_EQ(decodeBytes(GetParam(), framed.rest, framed.firstBlockLength, &end), pixels);
  EXPECT_EQ(end, DecodeEnd::EndCode);
}

TEST_P(EveryPath, StringsLongerThan1025PixelsComeOutWhole) {
  // Clear, 1, then codes 6, 7, 8, ... each equal to nextFree: the string of
  // code 6 + j is j + 2 pixels of 1; the last, code 4095, is 4091 pixels.
  CodeWriter writer;
  writer.put(4, 3).put(1, 3);
  std::int64_t count = 1;
  for (int code = 6; code <= 4095; ++code) {
    int width = 0;
    while ((1 << width) <= code) ++width;
    writer.put(code, width);
    count += code - 4;
  }
  writer.put(4095, 12).put(5, 12);
  count += 4091;
  FramedData framed = testing::frame(writer.bytes, 255);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 2100);
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength);
  EXPECT_EQ(decodeWith(GetParam(), decoder, source, info, target, keys), DecodeEnd::EndCode);
  EXPECT_EQ(target.plotted(), count);
  std::vector<int> stream = target.stream(static_cast<std::size_t>(count));
  EXPECT_EQ(std::count(stream.begin(), stream.end(), 1), count);
}

TEST_P(EveryPath, SlotPointingAtItselfRaisesError9) {
  // Code 7 past nextFree (6) makes oldCode 7; code 2 then stores slot 7 =
  // (7, 2), so walking code 7 never ends. Pixels before it stay drawn.
  CodeWriter writer;
  writer.put(4, 3).put(1, 3).put(7, 3).put(2, 3).put(7, 4).put(5, 4);
  FramedData framed = testing::frame(writer.bytes, 255);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 2);
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength);
  try {
    decodeWith(GetParam(), decoder, source, info, target, keys);
    ADD_FAILURE() << "no error raised";
  } catch (const NumberedError& error) {
    EXPECT_EQ(error.code(), errorcode::SubscriptOutOfRange);
  }
  EXPECT_EQ(target.stream(4), (std::vector<int>{1, 1, 1, 2}));
  EXPECT_EQ(target.plotted(), 4);
}

struct FaultRowCase {
  const char* name;
  int top;             // the image's top row; rows of 2 pixels
  int height;          // the target's rows
  int firstRowUnread;  // DecodeRows::firstUnread
  bool raises;         // error 9
  DecodeEnd end;       // otherwise
  std::int64_t plotRow;
  std::vector<int> shown;  // the target's pixels, row by row from row 0
};

void PrintTo(const FaultRowCase& c, std::ostream* out) { *out << c.name; }

class FaultRow : public ::testing::TestWithParam<std::pair<FaultRowCase, Path>> {};

// The stream of SlotPointingAtItselfRaisesError9: pixels 1, 1, 1, 2, then a
// walk that never ends, with the plot position at the image's third row
// (top + 2).
TEST_P(FaultRow, AWalkThatNeverEndsInARowNoOneReadsEndsDecodingThere) {
  const auto& [c, path] = GetParam();
  CodeWriter writer;
  writer.put(4, 3).put(1, 3).put(7, 3).put(2, 3).put(7, 4).put(5, 4);
  FramedData framed = testing::frame(writer.bytes, 255);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(2, c.height);
  const DecodeRows rows{INT64_MAX, c.firstRowUnread};
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, 2, 0, c.top);
  if (c.raises) {
    try {
      decodeResultWith(path, decoder, source, info, target, keys, rows);
      ADD_FAILURE() << "no error raised";
    } catch (const NumberedError& error) {
      EXPECT_EQ(error.code(), errorcode::SubscriptOutOfRange);
    }
  } else {
    const DecodeResult result = decodeResultWith(path, decoder, source, info, target, keys, rows);
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.plotRow, c.plotRow);
    EXPECT_FALSE(result.dataEnded);
  }
  EXPECT_EQ(target.pixels(), c.shown);
}

std::vector<std::pair<FaultRowCase, Path>> faultRowCases() {
  const std::vector<FaultRowCase> cases{
      {"InTheFirstRowUnread", 0, 4, 2, false, DecodeEnd::TableFault, 2, {1, 1, 1, 2, -1, -1, -1, -1}},
      {"BelowTheFirstRowUnread", 0, 4, 1, false, DecodeEnd::TableFault, 2, {1, 1, 1, 2, -1, -1, -1, -1}},
      {"AboveTheFirstRowUnread", 0, 4, 3, true, DecodeEnd::EndCode, 0, {1, 1, 1, 2, -1, -1, -1, -1}},
      // Decoding ends at the target's bottom before the walk.
      {"BelowTheTarget", 0, 2, 3, false, DecodeEnd::BelowTarget, 2, {1, 1, 1, 2}},
      {"InRowZeroWithEveryRowUnread", -2, 2, 0, false, DecodeEnd::TableFault, 0, {-1, -1, -1, -1}},
      // Rows above row 0 are never unread.
      {"AboveRowZero", -3, 2, 0, true, DecodeEnd::EndCode, 0, {-1, -1, -1, -1}},
  };
  std::vector<std::pair<FaultRowCase, Path>> all;
  for (const FaultRowCase& c : cases)
    for (Path path : {Path::Fast, Path::FastNoKeys, Path::Reference}) all.emplace_back(c, path);
  return all;
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, FaultRow, ::testing::ValuesIn(faultRowCases()), [](const auto& testInfo) {
  return std::string(testInfo.param.first.name) + "_" + pathName(testInfo.param.second);
});

struct KeyEndCase {
  const char* name;
  long keyAt;  // the poll that finds a key
  std::int64_t plotRow;
  bool dataEnded;
};

void PrintTo(const KeyEndCase& c, std::ostream* out) { *out << c.name; }

class KeyEnd : public ::testing::TestWithParam<std::pair<KeyEndCase, Path>> {};

// sixCodes in rows of 3 pixels at row 5: passes clear + 1, 2, 6, 7, end,
// with pixels 1 | 2 | 1 2 | 2 1.
TEST_P(KeyEnd, SaysWhereAKeyEndedDecodingAndWhetherTheDataHadEnded) {
  const auto& [c, path] = GetParam();
  LzwDecoder decoder;
  FramedData framed = testing::frame(sixCodes(), 255);
  MemoryDataSource source(framed.rest);
  RecordingTarget target(3, 10);
  CountingKeys keys(c.keyAt);
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, 3, 0, 5);
  const DecodeResult result = decodeResultWith(path, decoder, source, info, target, keys);
  EXPECT_EQ(result.end, DecodeEnd::KeyPressed);
  EXPECT_EQ(result.plotRow, c.plotRow);
  EXPECT_EQ(result.dataEnded, c.dataEnded);
}

std::vector<std::pair<KeyEndCase, Path>> keyEndCases() {
  const std::vector<KeyEndCase> cases{
      {"AfterTheFirstPixel", 1, 5, false},  {"AfterTheSecondPixel", 2, 5, false},
      {"AfterTheFourthPixel", 3, 6, false},  // the plot position at the start of row 6
      {"AfterTheSixthPixel", 4, 7, false},  {"AfterTheEndCode", 5, 7, true},
  };
  std::vector<std::pair<KeyEndCase, Path>> all;
  for (const KeyEndCase& c : cases)
    for (Path path : {Path::Fast, Path::Reference}) all.emplace_back(c, path);
  return all;
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, KeyEnd, ::testing::ValuesIn(keyEndCases()), [](const auto& testInfo) {
  return std::string(testInfo.param.first.name) + "_" + pathName(testInfo.param.second);
});

TEST_P(PollingPaths, KeyPressEndsDecodingAfterTheCurrentCode) {
  // The third poll (after the third pass: clear + 1, then 2, then 6) finds a
  // key; the end code follows later.
  LzwDecoder decoder;
  ByteVector data = sixCodes();
  RecordingTarget target(4096, 2);
  CountingKeys keys(3);
  GifInfo info = testing::streamInfo(2, 2, 3);
  ByteVector all{data[0], data[1], data[2], 0, 0x3B};
  MemoryDataSource whole(all);
  EXPECT_EQ(decodeWith(GetParam(), decoder, whole, info, target, keys), DecodeEnd::KeyPressed);
  EXPECT_EQ(target.stream(static_cast<std::size_t>(target.plotted())), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(keys.polls(), 3);
}

TEST_P(PollingPaths, PollsOncePerCodeIncludingTheEndCode) {
  LzwDecoder decoder;
  ByteVector data = sixCodes();
  FramedData framed = testing::frame(data, 255);
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4096, 2);
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength);
  decodeWith(GetParam(), decoder, source, info, target, keys);
  // Passes: clear + 1, 2, 6, 7, end.
  EXPECT_EQ(keys.polls(), 5);
}

struct Drawn {
  int x;
  int y;
  int value;
};

struct PlacementCase {
  const char* name;
  std::vector<Code> codes;
  int targetWidth;
  int targetHeight;
  int imageWidth;  // imageRight = imageLeft + imageWidth - 1
  int left;
  int top;
  std::vector<Drawn> drawn;  // every other pixel of the target stays untouched
  DecodeEnd end;
  long polls;  // where the decode polls after every code
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public ::testing::TestWithParam<std::pair<PlacementCase, Path>> {};

TEST_P(Placement, PixelsGoWhereThePlotPositionSays) {
  const auto& [c, path] = GetParam();
  CodeWriter writer;
  for (const Code& code : c.codes) writer.put(code.code, code.width);
  FramedData framed = testing::frame(writer.bytes, 255);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(c.targetWidth, c.targetHeight);
  CountingKeys keys;
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, c.imageWidth, c.left, c.top);
  info.imageHeight = 2;  // no stop at the image's height
  EXPECT_EQ(decodeWith(path, decoder, source, info, target, keys), c.end);
  std::vector<int> expected(static_cast<std::size_t>(c.targetWidth * c.targetHeight), -1);
  for (const Drawn& pixel : c.drawn)
    expected[static_cast<std::size_t>(pixel.y * c.targetWidth + pixel.x)] = pixel.value;
  EXPECT_EQ(target.pixels(), expected);
  EXPECT_EQ(target.plotted(), static_cast<long>(c.drawn.size()));
  if (path != Path::FastNoKeys) {
    EXPECT_EQ(keys.polls(), c.polls);
  }
}

// sixCodes: clear + 1, 2, 6, 7, end, with pixels 1 | 2 | 1 2 | 2 1.
const std::vector<Code> kSixCodes{{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}};

std::vector<std::pair<PlacementCase, Path>> placementCases() {
  const std::vector<PlacementCase> cases{
      // 7 pixels into a picture 3 wide at (10, 20): rows of 3 from x 10,
      // the third row below the image's two.
      {"RowsWrapAtImageRightWithNoStopAtTheImageHeight",
       {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 4}, {3, 4}, {5, 4}},
       20,
       30,
       3,
       10,
       20,
       {{10, 20, 1}, {11, 20, 2}, {12, 20, 1}, {10, 21, 2}, {11, 21, 2}, {12, 21, 1}, {10, 22, 3}},
       DecodeEnd::EndCode,
       6},
      // Width 0: imageRight = imageLeft - 1, so every pixel wraps.
      {"ImageRightLeftOfImageLeftPutsEachPixelOnItsOwnRow",
       kSixCodes,
       10,
       10,
       0,
       4,
       1,
       {{4, 1, 1}, {4, 2, 2}, {4, 3, 1}, {4, 4, 2}, {4, 5, 2}, {4, 6, 1}},
       DecodeEnd::EndCode,
       5},
      // Rows of 2 on a plane of 2 rows: the code that completes row 1 is
      // the last one read.
      {"DecodingEndsOncePlotPositionIsBelowTheLastRow",
       kSixCodes,
       2,
       2,
       2,
       0,
       0,
       {{0, 0, 1}, {1, 0, 2}, {0, 1, 1}, {1, 1, 2}},
       DecodeEnd::BelowTarget,
       3},
  };
  std::vector<std::pair<PlacementCase, Path>> all;
  for (const PlacementCase& c : cases)
    for (Path path : {Path::Fast, Path::FastNoKeys, Path::Reference}) all.emplace_back(c, path);
  return all;
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, Placement, ::testing::ValuesIn(placementCases()), [](const auto& testInfo) {
  return std::string(testInfo.param.first.name) + "_" + pathName(testInfo.param.second);
});

TEST_P(EveryPath, OutOfRangeParametersRaiseError9) {
  for (auto [minCodeSize, bitsPerPixel] : {std::pair{0, 2}, {12, 2}, {59, 1}, {2, 0}, {2, 9}}) {
    LzwDecoder decoder;
    ByteVector rest{0, 0};
    MemoryDataSource source(rest);
    RecordingTarget target(4, 4);
    CountingKeys keys;
    GifInfo info = testing::streamInfo(minCodeSize, bitsPerPixel, 1);
    try {
      decodeWith(GetParam(), decoder, source, info, target, keys);
      ADD_FAILURE() << "no error for " << minCodeSize << ", " << bitsPerPixel;
    } catch (const NumberedError& error) {
      EXPECT_EQ(error.code(), errorcode::SubscriptOutOfRange);
    }
  }
}

// ---------------------------------------------------------------------------
// Pictures encoded by giflib, decoded onto the screen.

PicturePalette paletteOf(const testing::Picture& picture) {
  PicturePalette palette{};
  for (std::size_t i = 0; i < picture.colours.size() && i < palette.size(); ++i) {
    const testing::Colour c = picture.colours[i];
    palette[i] = c.red / 4 + 256 * (c.green / 4) + 65536 * (c.blue / 4);
  }
  return palette;
}

struct ScreenRun {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys;
  ScreenServices screen;
  ErrorHandlers handlers;
  explicit ScreenRun(std::string_view typed = "", Adapter adapter = Adapter::Vga)
      : keys(TypedAheadKeys::fromText(typed)), screen(presenter, keys, adapter), handlers(screen) {}
};

struct PictureCase {
  const char* name;
  int bitsPerPixel;
  int width;
  int height;
  int left;
  int top;
  char pattern;  // 'f' flat, 'p' photo-like, 'd' dithered
  int mode;
  int background;
};

testing::Picture makePicture(const PictureCase& c) {
  testing::Picture picture;
  if (c.pattern == 'f') {
    picture =
        testing::flatPicture(c.width, c.height, c.bitsPerPixel, static_cast<std::uint8_t>((1 << c.bitsPerPixel) - 1));
  } else if (c.pattern == 'p') {
    picture = testing::photoLikePicture(c.width, c.height, c.bitsPerPixel, 3);
  } else {
    picture = testing::ditheredPicture(c.width, c.height, c.bitsPerPixel, 5);
  }
  picture.left = c.left;
  picture.top = c.top;
  picture.backgroundIndex = c.background;
  return picture;
}

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class GiflibPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(GiflibPicture, ScreenShowsGiflibsPixelsThroughTheModesColourRule) {
  const PictureCase& c = GetParam();
  testing::Picture picture = makePicture(c);
  ByteVector file = testing::encodeWithGiflib(picture);
  std::vector<std::uint8_t> giflibPixels = testing::decodeWithGiflib(file);
  ASSERT_EQ(giflibPixels.size(), static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
  std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  ASSERT_TRUE(walked);

  // What the screen must show: colour 0, the background box, and giflib's
  // pixels, each drawn on a screen of the mode by setPixel (how the mode
  // shows a value is the screen's, checked by hand in
  // OnePixelShowsAsTheModeShowsIt).
  const DisplayMode mode = *findDisplayMode(c.mode);
  ScreenRun expectedRun;
  expectedRun.handlers.switchGraphicsMode(c.mode);
  expectedRun.screen.fillBox(0, 0, 319, 199, c.background);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      expectedRun.screen.setPixel(
          c.left + x, c.top + y,
          giflibPixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(x)]);
    }
  }
  const std::vector<std::uint8_t> expected(expectedRun.screen.pixels().begin(), expectedRun.screen.pixels().end());

  Options options;
  options.displayMode = static_cast<std::int16_t>(c.mode);
  const PicturePalette palette = paletteOf(picture);
  const ByteVector data = testing::lzwDataOf(file, *walked);
  // As giflib framed it, then re-framed into sub-blocks of 1, 7 and 255.
  std::vector<std::pair<std::string, FramedData>> framings;
  FramedData original;
  original.firstBlockLength = walked->info.firstBlockLength;
  original.rest.assign(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
  framings.emplace_back("giflib", original);
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{255}})
    framings.emplace_back("blocks of " + std::to_string(size), testing::frame(data, size));

  // On a fresh screen (where a picture that fills the screen from its top
  // left is decoded straight into a plane that becomes the screen's), and
  // on one already in the mode (plotted row by row).
  for (const auto& [framingName, framed] : framings)
    for (const ScreenBefore before : {ScreenBefore::Fresh, ScreenBefore::Drawn}) {
      SCOPED_TRACE(framingName + (before == ScreenBefore::Fresh ? ", fresh screen" : ", screen in the mode already"));
      GifInfo info = walked->info;
      info.firstBlockLength = static_cast<std::int16_t>(framed.firstBlockLength);
      ScreenRun run;
      if (before == ScreenBefore::Drawn) run.handlers.switchGraphicsMode(c.mode);
      LzwDecoder decoder;
      MemoryDataSource source(framed.rest, 4093);
      const DecodeEnd end = decodeOntoScreen(decoder, source, info, options, palette, run.screen, run.handlers).end;
      EXPECT_EQ(end, c.top + c.height >= mode.height ? DecodeEnd::BelowTarget : DecodeEnd::EndCode);
      EXPECT_EQ(run.screen.mode().number, c.mode);
      EXPECT_EQ(run.presenter.bells, 1);
      ASSERT_EQ(run.screen.pixels().size(), expected.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) differing += run.screen.pixels()[i] != expected[i];
      EXPECT_EQ(differing, 0u);

      // The step-by-step decoder draws the same screen.
      ScreenRun referenceRun;
      referenceRun.handlers.switchGraphicsMode(c.mode);
      referenceRun.screen.fillBox(0, 0, 319, 199, c.background);
      MemoryDataSource again(framed.rest);
      ScreenPixelTarget target(referenceRun.screen);
      ScreenKeyPoller keys(referenceRun.screen);
      EXPECT_EQ(decoder.decodeReference(again, info, target, keys).end, end);
      EXPECT_TRUE(std::equal(referenceRun.screen.pixels().begin(), referenceRun.screen.pixels().end(),
                             run.screen.pixels().begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    LzwDecoder, GiflibPicture,
    ::testing::Values(PictureCase{"OnePixelTwoColours", 1, 1, 1, 0, 0, 'd', 13, 0},
                      PictureCase{"FourColoursDitheredAt10And20", 2, 100, 23, 10, 20, 'd', 13, 3},
                      PictureCase{"SixteenColoursPhotoFullScreenMode12", 4, 640, 480, 0, 0, 'p', 12, 9},
                      PictureCase{"SixteenColoursFlatMode12", 4, 640, 480, 0, 0, 'f', 12, 2},
                      PictureCase{"TwoColoursDitheredMode11", 1, 640, 480, 0, 0, 'd', 11, 1},
                      PictureCase{"TwoFiftySixColoursPhotoLargerThanScreen", 8, 700, 260, 0, 0, 'p', 13, 200},
                      PictureCase{"TwoFiftySixColoursIn16ColourMode", 8, 300, 300, 17, 5, 'd', 12, 77},
                      PictureCase{"TwoFiftySixColoursIn2ColourMode", 8, 333, 222, 0, 0, 'p', 11, 0},
                      PictureCase{"TwoFiftySixFlatTallerThanScreen", 8, 64, 2000, 100, 0, 'f', 13, 5},
                      PictureCase{"SixtyFourColoursPartlyOffScreen", 6, 120, 90, 290, 150, 'p', 13, 1},
                      PictureCase{"FlatBeyondBothEdgesMode11", 3, 900, 700, 0, 0, 'f', 11, 0},
                      // Screen-wide from the top left: shorter than the
                      // screen (the box shows below), and taller.
                      PictureCase{"TwoFiftySixColoursScreenWideEndingAtRow77", 8, 320, 77, 0, 0, 'p', 13, 9},
                      PictureCase{"SixteenColoursScreenWideEndingInTheBoxMode12", 4, 640, 150, 0, 0, 'd', 12, 5},
                      PictureCase{"TwoColoursScreenWideFlatMode11", 1, 640, 300, 0, 0, 'f', 11, 1},
                      PictureCase{"TwoFiftySixFlatScreenWideTallerThanScreen", 8, 320, 450, 0, 0, 'f', 13, 3},
                      PictureCase{"FourColoursScreenWideOneRowMode12", 2, 640, 1, 0, 0, 'p', 12, 14}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct ShownValueCase {
  int mode;
  int bitsPerPixel;
  int value;  // the picture's
  int shown;  // what the screen holds
};

void PrintTo(const ShownValueCase& c, std::ostream* out) {
  *out << "mode " << c.mode << ", value " << c.value << " of " << c.bitsPerPixel << " bits";
}

class ShownValue : public ::testing::TestWithParam<ShownValueCase> {};

// One pixel at (3, 250), below the background box: mode 13 shows every
// value as itself, mode 12 values above 15 as 15, mode 11 every value but 0
// as 1.
TEST_P(ShownValue, OnePixelShowsAsTheModeShowsIt) {
  const ShownValueCase& c = GetParam();
  const int minCodeSize = std::max(2, c.bitsPerPixel);
  const int clearCode = 1 << minCodeSize;
  CodeWriter writer;
  writer.put(clearCode, minCodeSize + 1).put(c.value, minCodeSize + 1).put(clearCode + 1, minCodeSize + 1);
  const FramedData framed = testing::frame(writer.bytes, 255);
  const int top = c.mode == 13 ? 150 : 250;
  const GifInfo info = testing::streamInfo(minCodeSize, c.bitsPerPixel, framed.firstBlockLength, 1, 3, top);
  for (const ScreenBefore before : {ScreenBefore::Fresh, ScreenBefore::Drawn}) {
    ScreenRun run;
    if (before == ScreenBefore::Drawn) run.handlers.switchGraphicsMode(c.mode);
    Options options;
    options.displayMode = static_cast<std::int16_t>(c.mode);
    LzwDecoder decoder;
    MemoryDataSource source(framed.rest);
    EXPECT_EQ(decodeOntoScreen(decoder, source, info, options, PicturePalette{}, run.screen, run.handlers).end,
              DecodeEnd::EndCode);
    EXPECT_EQ(run.screen.getPixel(3, top), c.shown);
    EXPECT_EQ(run.screen.getPixel(4, top), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, ShownValue,
                         ::testing::Values(ShownValueCase{13, 8, 0, 0}, ShownValueCase{13, 8, 15, 15},
                                           ShownValueCase{13, 8, 16, 16}, ShownValueCase{13, 8, 255, 255},
                                           ShownValueCase{12, 4, 15, 15}, ShownValueCase{12, 8, 16, 15},
                                           ShownValueCase{12, 8, 200, 15}, ShownValueCase{12, 2, 3, 3},
                                           ShownValueCase{11, 1, 1, 1}, ShownValueCase{11, 8, 2, 1},
                                           ShownValueCase{11, 8, 128, 1}, ShownValueCase{11, 4, 0, 0}),
                         testing::PrintedName());

// ---------------------------------------------------------------------------
// The set-up and the end of the stage.

TEST(LzwDecoder, BackgroundBoxCoversOnlyTheTopLeftCornerInMode12) {
  ScreenRun run;
  Options options;
  options.displayMode = 12;
  PicturePalette palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = i;
  CodeWriter writer;
  writer.put(4, 3).put(5, 3);  // one pixel of 1 at (600, 400)
  FramedData framed = testing::frame(writer.bytes, 255);
  GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, 10, 600, 400);
  info.backgroundIndex = 20;  // drawn as 15 in mode 12
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  EXPECT_EQ(decodeOntoScreen(decoder, source, info, options, palette, run.screen, run.handlers).end,
            DecodeEnd::EndCode);
  EXPECT_EQ(run.screen.getPixel(0, 0), 15);
  EXPECT_EQ(run.screen.getPixel(319, 199), 15);
  EXPECT_EQ(run.screen.getPixel(320, 199), 0);
  EXPECT_EQ(run.screen.getPixel(319, 200), 0);
  EXPECT_EQ(run.screen.getPixel(600, 400), 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(run.screen.paletteEntry(i), i);
  EXPECT_EQ(run.presenter.bells, 1);
  EXPECT_EQ(run.handlers.state(), HandlerState::General);
}

TEST(LzwDecoder, TypedAheadKeyStopsAfterFirstCodeAndIsDropped) {
  ScreenRun run("xy");
  Options options;
  testing::Picture picture = testing::photoLikePicture(50, 50, 4, 2);
  ByteVector file = testing::encodeWithGiflib(picture);
  std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  ASSERT_TRUE(walked);
  ByteVector rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
  LzwDecoder decoder;
  MemoryDataSource source(rest);
  EXPECT_EQ(decodeOntoScreen(decoder, source, walked->info, options, paletteOf(picture), run.screen, run.handlers).end,
            DecodeEnd::KeyPressed);
  // giflib starts with a clear code: the first pass draws one pixel.
  EXPECT_EQ(run.screen.getPixel(0, 0), picture.indices[0]);
  EXPECT_EQ(run.screen.getPixel(1, 0), 0);
  EXPECT_EQ(run.screen.pollKey(), "y");
  EXPECT_EQ(run.presenter.bells, 1);
}

TEST(LzwDecoder, ADecoderWhoseTablesWereGivenBackDecodesAsANewOne) {
  const testing::Picture picture = testing::photoLikePicture(64, 40, 4, 7);
  const ByteVector file = testing::encodeWithGiflib(picture);
  const std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  ASSERT_TRUE(walked);
  const ByteVector rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
  const std::vector<std::uint8_t> expected = testing::decodeWithGiflib(file);
  LzwDecoder decoder;
  // Released before any decode, between the two loops, and after them.
  for (const bool reference : {false, true, false}) {
    decoder.releaseTables();
    testing::RecordingTarget target(64, 40);
    testing::CountingKeys keys;
    MemoryDataSource source(rest);
    const DecodeEnd end = reference ? decoder.decodeReference(source, walked->info, target, keys).end
                                    : decoder.decodeStream(source, walked->info, target, keys).end;
    EXPECT_EQ(end, DecodeEnd::BelowTarget);
    EXPECT_EQ(target.stream(expected.size()), std::vector<int>(expected.begin(), expected.end())) << reference;
  }
}

TEST(LzwDecoder, TruncatedFileEndsWithTheBellAsAfterAKey) {
  ScreenRun run;
  Options options;
  testing::Picture picture = testing::ditheredPicture(200, 100, 8, 9);
  ByteVector file = testing::encodeWithGiflib(picture);
  std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  ASSERT_TRUE(walked);
  ByteVector rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset),
                  file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset + 5000));
  LzwDecoder decoder;
  MemoryDataSource source(rest);
  EXPECT_EQ(decodeOntoScreen(decoder, source, walked->info, options, paletteOf(picture), run.screen, run.handlers).end,
            DecodeEnd::EndOfData);
  EXPECT_EQ(run.presenter.bells, 1);
  // Everything before the cut matches giflib's pixels; the last row reached
  // is incomplete.
  std::vector<std::uint8_t> full = testing::decodeWithGiflib(file);
  int matching = 0;
  while (matching < 200 * 100 &&
         run.screen.getPixel(matching % 200, matching / 200) == full[static_cast<std::size_t>(matching)])
    ++matching;
  EXPECT_GT(matching, 3000);
  EXPECT_LT(matching, 200 * 100);
}

TEST(LzwDecoder, NoGraphicsAdapterEndsWithTheDisplayModeMessage) {
  ScreenRun run("", Adapter::TextOnly);
  Options options;
  LzwDecoder decoder;
  ByteVector rest{0};
  MemoryDataSource source(rest);
  EXPECT_THROW(decodeOntoScreen(decoder, source, testing::streamInfo(2, 2, 1), options, PicturePalette{}, run.screen,
                                run.handlers),
               ProgramEnd);
  EXPECT_EQ(run.presenter.transcript, "Sorry, this program requires a VGA graphics adapter.\n");
}

// ---------------------------------------------------------------------------
// The fast path against the step-by-step one on streams no encoder writes.

struct Outcome {
  DecodeEnd end = DecodeEnd::EndCode;
  int error = 0;
  std::vector<int> plane;
  std::int64_t plotted = 0;
  std::vector<std::uint8_t> screen;
  long polls = 0;         // made or counted as made, onto the plane
  long skippedPolls = 0;  // counted as made without being made
  bool overSkipped = false;
};

// The keys of a run: a key at poll `keyAt` (never when 0); with
// `quietStretch` -1 every poll is made (CountingKeys), otherwise the key
// source reports quiet polls (QuietKeys with that longest stretch).
struct RunKeys {
  long keyAt = 0;
  long quietStretch = -1;
  std::uint32_t seed = 1;
};

DecodeEnd decodeWithKeys(Path path, LzwDecoder& decoder, ImageDataSource& source, const GifInfo& info,
                         PixelTarget& target, const RunKeys& runKeys, Outcome* outcome) {
  CountingKeys counting(runKeys.keyAt);
  testing::QuietKeys quiet(runKeys.keyAt, std::max(runKeys.quietStretch, 0L), runKeys.seed);
  KeyPoller& keys = runKeys.quietStretch < 0 ? static_cast<KeyPoller&>(counting) : quiet;
  auto note = [&] {
    if (outcome == nullptr) return;
    outcome->polls = runKeys.quietStretch < 0 ? counting.polls() : quiet.polls();
    outcome->skippedPolls = quiet.skippedPolls();
    outcome->overSkipped = quiet.overSkipped();
  };
  try {
    const DecodeEnd end = decodeWith(path, decoder, source, info, target, keys);
    note();
    return end;
  } catch (...) {
    note();
    throw;
  }
}

Outcome run(Path path, const ByteVector& rest, const GifInfo& info, std::size_t piece, const RunKeys& keys,
            std::int64_t planeWidth = 257, std::int64_t planeHeight = 400) {
  Outcome outcome;
  LzwDecoder decoder;
  {
    MemoryDataSource source(rest, piece);
    RecordingTarget target(planeWidth, planeHeight);
    try {
      outcome.end = decodeWithKeys(path, decoder, source, info, target, keys, &outcome);
    } catch (const NumberedError& error) {
      outcome.error = error.code();
    }
    outcome.plane = target.pixels();
    outcome.plotted = target.plotted();
  }
  {
    ScreenRun screenRun;
    screenRun.screen.setDisplayMode(12);
    MemoryDataSource source(rest, piece);
    ScreenPixelTarget target(screenRun.screen);
    try {
      decodeWithKeys(path, decoder, source, info, target, keys, nullptr);
    } catch (const NumberedError&) {
    }
    outcome.screen.assign(screenRun.screen.pixels().begin(), screenRun.screen.pixels().end());
  }
  return outcome;
}

Outcome run(Path path, const ByteVector& rest, const GifInfo& info, std::size_t piece, long keyAt) {
  return run(path, rest, info, piece, RunKeys{keyAt});
}

// The same end, pixels and (when `samePolls`) polls; never more polls
// skipped than were quiet.
void expectSameAs(const Outcome& reference, const Outcome& fast, const char* how, bool samePolls = true) {
  SCOPED_TRACE(how);
  EXPECT_EQ(fast.end, reference.end);
  EXPECT_EQ(fast.error, reference.error);
  EXPECT_EQ(fast.plotted, reference.plotted);
  EXPECT_TRUE(fast.plane == reference.plane);
  EXPECT_TRUE(fast.screen == reference.screen);
  if (samePolls) {
    EXPECT_EQ(fast.polls, reference.polls);
  }
  EXPECT_FALSE(fast.overSkipped);
}

// Codes at the widths the decoder expects, mostly near nextFree, with clear
// codes (clearPercent of them), codes past nextFree and codes naming slots left over from before a
// clear code.
ByteVector randomCodes(std::mt19937& random, int minCodeSize, int count, int clearPercent = 3) {
  CodeWriter writer;
  const int clear = 1 << minCodeSize;
  int nextFree = clear + 2;
  int width = minCodeSize + 1;
  int highest = nextFree;
  bool afterClear = false;
  std::uniform_int_distribution<int> percent(0, 99);
  for (int i = 0; i < count; ++i) {
    int code;
    const int roll = percent(random);
    const int limit = 1 << width;
    if (roll < clearPercent) {
      code = clear;
    } else if (roll < 15) {
      code = std::min(nextFree, limit - 1);
    } else if (roll < 22) {
      code = std::uniform_int_distribution<int>(std::min(nextFree, limit - 1), limit - 1)(random);
    } else if (roll < 32) {
      code = std::uniform_int_distribution<int>(0, std::min(highest, limit - 1))(random);
    } else {
      code = std::uniform_int_distribution<int>(0, std::min(nextFree, limit) - 1)(random);
    }
    if (code == clear + 1) code = 0;
    writer.put(code, width);
    if (code == clear) {
      width = minCodeSize + 1;
      nextFree = clear + 2;
      afterClear = true;
      continue;
    }
    if (afterClear) {
      afterClear = false;
      continue;
    }
    if (nextFree <= 4095) ++nextFree;
    highest = std::max(highest, nextFree);
    if (nextFree >= (1 << width) && width < 12) ++width;
  }
  writer.put(clear + 1, width);
  return writer.bytes;
}

TEST(LzwDecoder, FastPathMatchesStepByStepOnRandomCodeStreams) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 200; ++round) {
    const int minCodeSize = std::uniform_int_distribution<int>(1, 11)(random);
    const int bitsPerPixel = std::uniform_int_distribution<int>(1, 8)(random);
    const int count = std::uniform_int_distribution<int>(10, 9000)(random);
    // Every fourth stream has no clear code: the table fills up and 12-bit
    // codes go on.
    ByteVector data = randomCodes(random, minCodeSize, count, round % 4 == 3 ? 0 : 3);
    const std::size_t block = std::uniform_int_distribution<std::size_t>(1, 255)(random);
    FramedData framed = testing::frame(data, block);
    // Every fifth file ends anywhere before its end code: zero bytes follow.
    if (round % 5 == 1) {
      framed.rest.resize(std::uniform_int_distribution<std::size_t>(0, framed.rest.size())(random));
    }
    const int width = std::uniform_int_distribution<int>(0, 300)(random);
    GifInfo info = testing::streamInfo(minCodeSize, bitsPerPixel, framed.firstBlockLength, width,
                                       std::uniform_int_distribution<int>(-20, 100)(random),
                                       std::uniform_int_distribution<int>(-30, 50)(random));
    const std::size_t piece = round % 3 == 0 ? 1 : 4096;
    const long keyAt = round % 7 == 0 ? count / 2 : 0;
    SCOPED_TRACE("round " + std::to_string(round) + ": minCodeSize " + std::to_string(minCodeSize) + ", bitsPerPixel " +
                 std::to_string(bitsPerPixel) + ", width " + std::to_string(width));
    const Outcome reference = run(Path::Reference, framed.rest, info, piece, keyAt);
    expectSameAs(reference, run(Path::Fast, framed.rest, info, piece, keyAt), "polling");
    if (keyAt == 0) expectSameAs(reference, run(Path::FastNoKeys, framed.rest, info, piece, keyAt), "no polls", false);
    // Quiet polls counted as made: the same codes between the polls made,
    // with or without a key.
    const auto seed = static_cast<std::uint32_t>(round);
    for (long stretch : {0L, 1L, 256L}) {
      SCOPED_TRACE("quiet stretches below " + std::to_string(stretch));
      expectSameAs(reference, run(Path::Fast, framed.rest, info, piece, RunKeys{keyAt, stretch, seed}), "quiet");
    }
    const long laterKey = std::uniform_int_distribution<long>(1, count + 1)(random);
    const Outcome keyedReference = run(Path::Reference, framed.rest, info, piece, laterKey);
    expectSameAs(keyedReference, run(Path::Fast, framed.rest, info, piece, RunKeys{laterKey, 0, seed}),
                 "quiet until the key");
    expectSameAs(keyedReference, run(Path::Fast, framed.rest, info, piece, RunKeys{laterKey, 300, seed}),
                 "quiet stretches, then the key");
  }
}

// A target that takes the picture as one plane (PixelTarget::takesPlane)
// and keeps the plane it is handed.
class PlaneTakingTarget : public PixelTarget {
 public:
  PlaneTakingTarget(std::int64_t width, std::int64_t height) : width_(width), height_(height) {}
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  void plot(std::int64_t, std::int64_t, std::uint8_t) override { ++calls_; }
  void plotRun(std::int64_t, std::int64_t, std::span<const std::uint8_t>) override { ++calls_; }
  bool takesPlane(int) override {
    ++asked_;
    return true;
  }
  void takePlane(ZeroPages plane, std::size_t drawn) override {
    ++ends_;
    plane_ = std::move(plane);
    drawn_ = drawn;
  }

  std::size_t planeSize() const { return static_cast<std::size_t>(width_ * height_); }
  // The plane as RecordingTarget keeps it: -1 where nothing was drawn.
  std::vector<int> plane() const {
    std::vector<int> pixels(planeSize(), -1);
    for (std::size_t i = 0; i < std::min(drawn_, plane_.size()); ++i) pixels[i] = plane_[i];
    return pixels;
  }
  // The plane is as large as the target, and every pixel past the last one
  // drawn is 0, as in a fresh plane: what was written there was put back.
  bool zeroPastDrawn() const {
    if (plane_.size() != planeSize()) return false;
    for (std::size_t i = drawn_; i < plane_.size(); ++i)
      if (plane_[i] != 0) return false;
    return true;
  }
  int asked() const { return asked_; }
  int ends() const { return ends_; }
  std::size_t drawn() const { return drawn_; }
  int calls() const { return calls_; }

 private:
  std::int64_t width_;
  std::int64_t height_;
  ZeroPages plane_;
  std::size_t drawn_ = 0;
  int asked_ = 0;
  int ends_ = 0;
  int calls_ = 0;
};

// Decoding into a plane handed over whole: the plane ends as the
// step-by-step decoder draws it through plot, zero past the picture's last
// pixel, and the target is told where the picture ends, whether the decode
// ends at the bottom row or the rows wanted, at the end code, at a key, past
// the end of the file or with error 9.
TEST(LzwDecoder, APlaneHandedOverIsTheStepByStepDecodersAndZeroPastThePicture) {
  std::mt19937 random(16);
  for (int round = 0; round < 150; ++round) {
    const int minCodeSize = std::uniform_int_distribution<int>(1, 8)(random);
    const int bitsPerPixel = std::uniform_int_distribution<int>(1, 8)(random);
    const int count = std::uniform_int_distribution<int>(1, 9000)(random);
    const ByteVector data = randomCodes(random, minCodeSize, count, round % 4 == 3 ? 0 : 3);
    FramedData framed = testing::frame(data, 255);
    if (round % 5 == 1) framed.rest.resize(std::uniform_int_distribution<std::size_t>(0, framed.rest.size())(random));
    const int width = std::uniform_int_distribution<int>(1, 700)(random);
    const int height = std::uniform_int_distribution<int>(1, 60)(random);
    const GifInfo info = testing::streamInfo(minCodeSize, bitsPerPixel, framed.firstBlockLength, width);
    const long keyAt = round % 7 == 0 ? std::uniform_int_distribution<long>(1, count)(random) : 0;
    // Every third round wants only the rows above a random one.
    const DecodeRows rows{round % 3 == 2 ? std::uniform_int_distribution<std::int64_t>(1, height)(random) : INT64_MAX};
    SCOPED_TRACE("round " + std::to_string(round) + ": minCodeSize " + std::to_string(minCodeSize) + ", bitsPerPixel " +
                 std::to_string(bitsPerPixel) + ", " + std::to_string(width) + " x " + std::to_string(height) +
                 ", rows to " + std::to_string(rows.end));

    LzwDecoder decoder;
    RecordingTarget reference(width, height);
    CountingKeys referenceKeys(keyAt);
    MemoryDataSource referenceSource(framed.rest);
    DecodeEnd referenceEnd = DecodeEnd::EndCode;
    int referenceError = 0;
    try {
      referenceEnd = decoder.decodeReference(referenceSource, info, reference, referenceKeys, rows).end;
    } catch (const NumberedError& error) {
      referenceError = error.code();
    }

    PlaneTakingTarget inPlace(width, height);
    CountingKeys keys(keyAt);
    MemoryDataSource source(framed.rest, 97);
    DecodeEnd end = DecodeEnd::EndCode;
    int error = 0;
    try {
      end = decoder.decodeStream(source, info, inPlace, keys, rows).end;
    } catch (const NumberedError& raised) {
      error = raised.code();
    }
    EXPECT_EQ(error, referenceError);
    if (error == 0) {
      EXPECT_EQ(end, referenceEnd);
    }
    EXPECT_EQ(inPlace.asked(), 1);
    EXPECT_EQ(inPlace.ends(), 1);
    EXPECT_EQ(inPlace.calls(), 0) << "nothing goes through plot or plotRun";
    EXPECT_EQ(inPlace.drawn(), static_cast<std::size_t>(reference.plotted()));
    EXPECT_TRUE(inPlace.plane() == reference.pixels());
    EXPECT_TRUE(inPlace.zeroPastDrawn());
    EXPECT_EQ(keys.polls(), referenceKeys.polls());
  }
}

// Only a picture whose rows are the plane's rows (from its top left corner,
// as wide as it) is offered as a whole plane; any other is plotted.
TEST(LzwDecoder, APictureNotAlignedWithThePlaneIsPlottedAndNoPlaneOffered) {
  CodeWriter writer;
  writer.put(4, 3).put(1, 3).put(2, 3).put(3, 3).put(5, 4);
  const FramedData framed = testing::frame(writer.bytes, 255);
  struct Offer {
    int width, left, top;
    int asked;
  };
  for (const Offer p :
       {Offer{8, 0, 0, 1}, Offer{7, 0, 0, 0}, Offer{8, 1, 0, 0}, Offer{8, 0, 1, 0}, Offer{9, 0, 0, 0}}) {
    SCOPED_TRACE("width " + std::to_string(p.width) + " at " + std::to_string(p.left) + ", " + std::to_string(p.top));
    PlaneTakingTarget target(8, 4);
    CountingKeys keys;
    MemoryDataSource source(framed.rest);
    LzwDecoder decoder;
    const GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, p.width, p.left, p.top);
    EXPECT_EQ(decoder.decodeStream(source, info, target, keys).end, DecodeEnd::EndCode);
    EXPECT_EQ(target.asked(), p.asked);
    EXPECT_EQ(target.ends(), p.asked);
    EXPECT_EQ(target.calls() > 0, p.asked == 0);
  }
}

// A decode in place whose last string is longer than 16 pixels: its copy,
// 16 pixels at a time, ends less than 16 past the picture's last pixel,
// where the decoder puts back what it wrote (fill + 16), for every length:
// the row after the picture is handed over all 0.
TEST(LzwDecoder, TheLastLongStringOfADecodeInPlaceWritesNoMoreThan16PastIt) {
  auto widthFor = [](int nextFree) {
    int width = 0;
    while ((1 << width) <= nextFree) ++width;
    return width;
  };
  for (int last = 17; last <= 82; ++last) {
    SCOPED_TRACE("last string of " + std::to_string(last) + " pixels");
    // Clear, 1, then codes 6, 7, ... each equal to nextFree: code 6 + j puts
    // out j + 2 pixels of 1.
    CodeWriter writer;
    writer.put(4, 3).put(1, 3);
    std::int64_t pixels = 1;
    for (int code = 6; code <= last + 4; ++code) {
      writer.put(code, widthFor(code));
      pixels += code - 4;
    }
    writer.put(5, widthFor(last + 5));
    const FramedData framed = testing::frame(writer.bytes, 255);
    const GifInfo info = testing::streamInfo(2, 2, framed.firstBlockLength, static_cast<int>(pixels));
    LzwDecoder decoder;
    PlaneTakingTarget inPlace(pixels, 2);
    CountingKeys keys;
    MemoryDataSource source(framed.rest);
    EXPECT_EQ(decoder.decodeStream(source, info, inPlace, keys).end, DecodeEnd::EndCode);
    EXPECT_EQ(inPlace.ends(), 1);
    EXPECT_EQ(inPlace.drawn(), static_cast<std::size_t>(pixels));
    EXPECT_TRUE(inPlace.zeroPastDrawn());
  }
}

TEST(LzwDecoder, FastPathMatchesStepByStepOnRandomBytes) {
  std::mt19937 random(777);
  for (int round = 0; round < 80; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
    ByteVector rest(size);
    for (auto& byte : rest) byte = static_cast<std::uint8_t>(random());
    GifInfo info = testing::streamInfo(
        std::uniform_int_distribution<int>(1, 11)(random), std::uniform_int_distribution<int>(1, 8)(random),
        std::uniform_int_distribution<int>(0, 255)(random), std::uniform_int_distribution<int>(1, 260)(random));
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome reference = run(Path::Reference, rest, info, 1, 0);
    expectSameAs(reference, run(Path::Fast, rest, info, 97, 0), "polling");
    expectSameAs(reference, run(Path::FastNoKeys, rest, info, 97, 0), "no polls", false);
    expectSameAs(reference, run(Path::Fast, rest, info, 97, RunKeys{0, 40, static_cast<std::uint32_t>(round)}),
                 "quiet polls");
  }
}

TEST(LzwDecoder, FastPathMatchesStepByStepOnDamagedGiflibPictures) {
  std::mt19937 random(99);
  for (int round = 0; round < 30; ++round) {
    const int bitsPerPixel = std::uniform_int_distribution<int>(1, 8)(random);
    testing::Picture picture = round % 2
                                   ? testing::photoLikePicture(150, 120, bitsPerPixel, static_cast<unsigned>(round))
                                   : testing::ditheredPicture(150, 120, bitsPerPixel, static_cast<unsigned>(round));
    ByteVector file = testing::encodeWithGiflib(picture);
    std::optional<testing::WalkedGif> walked = testing::walkGif(file);
    ASSERT_TRUE(walked);
    ByteVector data = testing::lzwDataOf(file, *walked);
    // Flip a few bits: codes then reach past nextFree and into slots from
    // before a clear code.
    for (int flip = 0; flip < 1 + round % 4; ++flip) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random);
      data[at] = static_cast<std::uint8_t>(data[at] ^ (1 << (random() % 8)));
    }
    FramedData framed = testing::frame(data, 255);
    GifInfo info = walked->info;
    info.firstBlockLength = static_cast<std::int16_t>(framed.firstBlockLength);
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome reference = run(Path::Reference, framed.rest, info, 4096, 0);
    expectSameAs(reference, run(Path::Fast, framed.rest, info, 4096, 0), "polling");
    expectSameAs(reference, run(Path::FastNoKeys, framed.rest, info, 4096, 0), "no polls", false);
    expectSameAs(reference,
                 run(Path::Fast, framed.rest, info, 4096, RunKeys{0, 256, static_cast<std::uint32_t>(round)}),
                 "quiet polls");
  }
}

// ---------------------------------------------------------------------------
// Rows above the target: the fast path decodes them from the strings'
// lengths alone, and the rows that reach the target come out as they would
// have with every pixel decoded.

// Clear, 0, then codes 258, 259, ... each naming the slot being filled (the
// previous string plus its first pixel: 2, 3, ... pixels of 0) up to slot
// 4095, then `repeats` codes: mostly 4095 (its string, of 0 or of `colour`
// after a clear code that starts the same again), every third the single
// pixel i % 250 + 1, so that a misplaced string shows; then the end code. With
// `clearEvery`, a clear code and the code `colour` start the chain anew
// that many repeats apart.
ByteVector longStrings(int repeats, int clearEvery = 0, int colour = 0) {
  CodeWriter writer;
  int width = 9;
  auto chain = [&](int first) {
    writer.put(256, width = 9).put(first, 9);
    for (int code = 258; code <= 4095; ++code) {
      writer.put(code, width);
      if (code + 1 >= (1 << width) && width < 12) ++width;
    }
  };
  chain(0);
  for (int i = 1; i <= repeats; ++i) {
    writer.put(i % 3 == 0 ? i % 250 + 1 : 4095, 12);
    if (clearEvery != 0 && i % clearEvery == 0) chain(i / clearEvery % 2 == 1 ? colour : 0);
  }
  writer.put(257, width);
  return writer.bytes;
}

struct AboveCase {
  const char* name;
  std::function<std::pair<ByteVector, GifInfo>()> stream;  // data (unframed) and geometry at top 0
  int rowsAbove;                                           // how far above the target it is placed
};

std::pair<ByteVector, GifInfo> giflibStream(const testing::Picture& picture) {
  const ByteVector file = testing::encodeWithGiflib(picture);
  std::optional<testing::WalkedGif> walked = testing::walkGif(file);
  return {testing::lzwDataOf(file, *walked), walked->info};
}

std::vector<AboveCase> aboveCases() {
  return {
      {"GiflibPhoto256Colours", [] { return giflibStream(testing::photoLikePicture(320, 1400, 8, 3)); }, 1200},
      {"GiflibDithered2ColoursRowStartsMidString",
       [] { return giflibStream(testing::ditheredPicture(333, 900, 1, 4)); }, 777},
      {"GiflibFlat16Colours", [] { return giflibStream(testing::flatPicture(640, 3000, 4, 9)); }, 2900},
      // The strings of 2 .. 4095 pixels fill 8400 rows, so the table is full
      // (4096 pixels a code) when the rows reach the target.
      {"LongStringsCrossIntoTheTarget",
       [] {
         return std::pair{longStrings(3000), testing::streamInfo(8, 8, 0, 1000)};
       },
       9000},
      {"LongStringsWithClearCodes",
       [] {
         return std::pair{longStrings(400, 37, 200), testing::streamInfo(8, 8, 0, 3001, -7)};
       },
       400},
      // Ends in error 9 (a slot pointing at itself) in the rows on the target.
      {"RandomCodesWithLeftOverSlots",
       [] {
         std::mt19937 random(4242);
         return std::pair{randomCodes(random, 5, 20000), testing::streamInfo(5, 6, 0, 37, 3)};
       },
       30},
  };
}

void PrintTo(const AboveCase& above, std::ostream* os) { *os << above.name; }

class PlacedAbove : public ::testing::TestWithParam<AboveCase> {};

TEST_P(PlacedAbove, ShowsTheRowsThatReachTheTargetAsPlacedOnIt) {
  auto [data, info] = GetParam().stream();
  const FramedData framed = testing::frame(data, 255);
  info.firstBlockLength = static_cast<std::int16_t>(framed.firstBlockLength);
  constexpr int kPlaneWidth = 700;
  constexpr int kPlaneHeight = 200;
  const int above = GetParam().rowsAbove;

  // How a decode ended: its end, or the error it raised.
  LzwDecoder decoder;
  auto decode = [&](Path path, const GifInfo& at, PixelTarget& target) {
    MemoryDataSource source(framed.rest);
    CountingKeys keys;
    try {
      return static_cast<int>(decodeWith(path, decoder, source, at, target, keys));
    } catch (const NumberedError& error) {
      return 100 + error.code();
    }
  };

  // On the target: the step-by-step decoder on a plane tall enough for the
  // rows above too.
  RecordingTarget onPlane(kPlaneWidth, above + kPlaneHeight);
  decode(Path::Reference, info, onPlane);
  std::vector<int> expected(onPlane.pixels().begin() + static_cast<std::ptrdiff_t>(above) * kPlaneWidth,
                            onPlane.pixels().end());
  ASSERT_NE(std::count(expected.begin(), expected.end(), -1), static_cast<std::ptrdiff_t>(expected.size()))
      << "the stream reaches the target; pixels drawn: " << onPlane.plotted();

  GifInfo placed = info;
  placed.imageTop = static_cast<std::int16_t>(info.imageTop - above);
  std::optional<int> referenceEnd;
  for (Path path : {Path::Reference, Path::Fast, Path::FastNoKeys}) {
    SCOPED_TRACE(pathName(path));
    RecordingTarget target(kPlaneWidth, kPlaneHeight);
    const int end = decode(path, placed, target);
    if (!referenceEnd) referenceEnd = end;
    EXPECT_EQ(end, *referenceEnd);
    EXPECT_TRUE(target.pixels() == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(LzwDecoder, PlacedAbove, ::testing::ValuesIn(aboveCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// No row wanted at all (rows end at row 0): the three pixels above the
// target are decoded, and decoding ends at row 0 before the next code is
// read (the key at the fourth poll is never found).
TEST_P(PollingPaths, RowsAboveATargetWithoutRowsEndAtRowZero) {
  CodeWriter writer;
  writer.put(4, 3).put(1, 3).put(2, 3).put(3, 3).put(0, 4).put(5, 4);
  const FramedData framed = testing::frame(writer.bytes, 255);
  LzwDecoder decoder;
  MemoryDataSource source(framed.rest);
  RecordingTarget target(4, 4);
  CountingKeys keys(4);
  EXPECT_EQ(decodeWith(GetParam(), decoder, source, testing::streamInfo(2, 2, framed.firstBlockLength, 1, 0, -3),
                       target, keys, DecodeRows{0}),
            DecodeEnd::BelowTarget);
  EXPECT_EQ(keys.polls(), 3);
  EXPECT_EQ(target.plotted(), 0);
}

// A key found while the rows above the target are decoded ends decoding
// after the same code as with every pixel decoded.
TEST(LzwDecoder, KeyPressWhileDecodingRowsAboveTheTargetEndsAfterTheSameCode) {
  const FramedData framed = testing::frame(longStrings(50), 255);
  GifInfo info = testing::streamInfo(8, 8, framed.firstBlockLength, 500, 0, -20000);
  // The table is full after 3838 codes; without a key, decoding ends with
  // the end code before the rows reach the target.
  for (long keyAt : {0L, 1L, 2L, 3000L, 3830L, 3860L, 3880L}) {
    SCOPED_TRACE(keyAt);
    const Outcome reference = run(Path::Reference, framed.rest, info, 4096, keyAt);
    expectSameAs(reference, run(Path::Fast, framed.rest, info, 4096, keyAt), "polling");
    expectSameAs(reference, run(Path::Fast, framed.rest, info, 4096, RunKeys{keyAt, 100, 7}), "quiet polls");
  }
}

// A key source that knows most of its polls find nothing: the fast path
// decodes the codes of those polls in its loop, and still stops after the
// very code whose poll finds the key, as the step-by-step path polling after
// every code does.
TEST(LzwDecoder, QuietPollsEndDecodingAfterTheSameCodeAsPollingEveryCode) {
  struct Case {
    const char* name;
    testing::Picture picture;
  };
  const Case cases[] = {
      {"photo-like 640 x 480, 16 colours", testing::photoLikePicture(640, 480, 4, 1)},
      {"dithered 300 x 200, 2 colours", testing::ditheredPicture(300, 200, 1, 2)},
      {"photo-like 320 x 200, 256 colours", testing::photoLikePicture(320, 200, 8, 3)},
      {"flat 1200 x 900, 8 colours", testing::flatPicture(1200, 900, 3, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector file = testing::encodeWithGiflib(c.picture);
    std::optional<testing::WalkedGif> walked = testing::walkGif(file);
    ASSERT_TRUE(walked);
    const ByteVector rest(file.begin() + static_cast<std::ptrdiff_t>(walked->dataOffset), file.end());
    const std::int64_t width = c.picture.width;
    const std::int64_t height = c.picture.height + 1;  // the end code comes before the row below
    // Without a key: one poll per code, the end code's included.
    const Outcome whole = run(Path::Reference, rest, walked->info, 4096, RunKeys{}, width, height);
    ASSERT_EQ(whole.end, DecodeEnd::EndCode);
    const long codes = whole.polls;
    ASSERT_GT(codes, 1000);
    for (long keyAt : {1L, 2L, 255L, 256L, 257L, 301L, 1000L, codes / 2, codes - 1, codes}) {
      SCOPED_TRACE("key at poll " + std::to_string(keyAt));
      const Outcome reference = run(Path::Reference, rest, walked->info, 4096, RunKeys{keyAt}, width, height);
      EXPECT_EQ(reference.end, DecodeEnd::KeyPressed);
      EXPECT_EQ(reference.polls, keyAt);
      for (long stretch : {0L, 7L, 256L}) {
        SCOPED_TRACE("quiet stretches below " + std::to_string(stretch));
        const Outcome fast = run(Path::Fast, rest, walked->info, 4096,
                                 RunKeys{keyAt, stretch, static_cast<std::uint32_t>(keyAt)}, width, height);
        expectSameAs(reference, fast, "quiet polls");
        // Quiet all the way to the key: most codes go without a poll.
        if (stretch == 0 && keyAt >= 1000) {
          EXPECT_GT(fast.skippedPolls, keyAt / 2);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tesselor
