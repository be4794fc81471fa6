// The accepted subset of the third-party GIF test pictures (manifest.tsv in
// CONFORMANCE_DIR), each decoded from its image data and compared with the
// indices two independent decoders read from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/lzw_decoder.h"
#include "lzw_test_support.h"
#include "platform/numbered_error.h"

namespace tesselor {
namespace {

namespace fs = std::filesystem;
using testing::ByteVector;

ByteVector readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

// "pixels=N" in a manifest column, or -1.
long pixelsIn(const std::string& column) {
  const std::size_t at = column.find("pixels=");
  return at == std::string::npos ? -1 : std::stol(column.substr(at + 7));
}

struct Decoded {
  DecodeEnd end = DecodeEnd::EndCode;
  int error = 0;
  std::int64_t plotted = 0;
  std::vector<int> stream;
};

// The pixels of the image data in the order they are drawn, up to a million
// past the image's own: recorded in rows of 4096 from the top left corner of
// a plane (the image's own geometry, 16-bit, plays no part in the order).
Decoded decode(bool fast, std::span<const std::uint8_t> file, const testing::WalkedGif& walked) {
  constexpr int kRow = 4096;
  GifInfo info = walked.info;
  const std::int64_t imagePixels = static_cast<std::int64_t>(static_cast<std::uint16_t>(info.imageWidth)) *
                                   static_cast<std::uint16_t>(info.imageHeight);
  info.imageLeft = 0;
  info.imageTop = 0;
  info.imageRight = kRow - 1;
  testing::RecordingTarget target(kRow, (imagePixels + (1 << 20)) / kRow + 1);
  testing::CountingKeys keys;
  MemoryDataSource source(file.subspan(std::min(walked.dataOffset, file.size())));
  LzwDecoder decoder;
  Decoded decoded;
  try {
    decoded.end =
        (fast ? decoder.decodeStream(source, info, target, keys) : decoder.decodeReference(source, info, target, keys))
            .end;
  } catch (const NumberedError& error) {
    decoded.error = error.code();
  }
  decoded.plotted = target.plotted();
  decoded.stream = target.stream(static_cast<std::size_t>(target.plotted()));
  return decoded;
}

TEST(Conformance, EverySubsetPictureDecodesAsTheIndicesSayOrDiffersAsDocumented) {
  const fs::path folder = CONFORMANCE_DIR;
  if (!fs::exists(folder / "manifest.tsv")) GTEST_SKIP() << "no conformance pictures at " << folder;
  std::ifstream manifest(folder / "manifest.tsv");
  std::string line;
  std::getline(manifest, line);  // column names

  // Where this decoder differs from standard ones by design: the code after
  // each repeated clear code is drawn.
  const std::set<std::string> repeatedClears{"pygif-test-suite/double-clears.gif", "pygif-test-suite/many-clears.gif",
                                             "image-gif/tests/regression/issue-208-block-type.gif",
                                             "image-gif/tests/regression/issue-208-block-type-beta.gif"};
  int compared = 0;
  while (std::getline(manifest, line)) {
    const std::vector<std::string> column = splitTabs(line);
    ASSERT_GE(column.size(), 17u) << line;
    const std::string& name = column[0];
    SCOPED_TRACE(name);
    const ByteVector file = readAll(folder / name);
    ASSERT_FALSE(file.empty());
    std::optional<testing::WalkedGif> walked = testing::walkGif(file);
    ASSERT_TRUE(walked);
    // The reader stops these before the decoder runs.
    if (walked->aspectByte != 0) {
      EXPECT_NE(column[16].find("bad-file"), std::string::npos);
      continue;
    }
    if (walked->info.minCodeSize < 1 || walked->info.minCodeSize > 11) {
      EXPECT_NE(column[16].find("mcs-outside"), std::string::npos);
      continue;
    }

    const Decoded fast = decode(true, file, *walked);
    const Decoded reference = decode(false, file, *walked);
    EXPECT_EQ(fast.end, reference.end);
    EXPECT_EQ(fast.error, reference.error);
    EXPECT_TRUE(fast.stream == reference.stream);

    const std::size_t imagePixels = static_cast<std::size_t>(static_cast<std::uint16_t>(walked->info.imageWidth)) *
                                    static_cast<std::uint16_t>(walked->info.imageHeight);
    const fs::path indicesPath = folder / (name + ".indices");
    const long modelPixels = pixelsIn(column[16]);
    if (name == "pygif-test-suite/invalid-code.gif") {
      // A code past nextFree stores a slot pointing at itself: error 9.
      EXPECT_EQ(fast.error, errorcode::SubscriptOutOfRange);
      continue;
    }
    EXPECT_EQ(fast.error, 0);
    if (!fs::exists(indicesPath)) {
      // Neither standard decoder made a whole image; the pixel counts are
      // the model's.
      EXPECT_EQ(fast.plotted, modelPixels);
      continue;
    }
    const ByteVector indices = readAll(indicesPath);
    ASSERT_EQ(indices.size(), imagePixels);
    std::vector<int> expected(indices.begin(), indices.end());
    std::vector<int> first(fast.stream.begin(), fast.stream.begin() + static_cast<std::ptrdiff_t>(
                                                                          std::min(imagePixels, fast.stream.size())));
    if (repeatedClears.count(name)) {
      EXPECT_EQ(fast.plotted, modelPixels);
      EXPECT_NE(first, expected);
    } else if (name == "pygif-test-suite/invalid-colors.gif") {
      // Index 2 in a 2-entry table: the first pixel is masked to 0.
      EXPECT_EQ(expected, std::vector<int>{2});
      EXPECT_EQ(first, std::vector<int>{0});
    } else {
      EXPECT_EQ(first, expected);
      ++compared;
      if (column[16].find("stop=end-code") != std::string::npos) {
        // All the stream's pixels, some drawn below the image.
        EXPECT_EQ(fast.plotted, modelPixels);
        EXPECT_EQ(fast.end, DecodeEnd::EndCode);
      } else {
        // No usable end code: the file ends first, and the zero bytes read
        // past its end are decoded until nextFree has passed 4096.
        EXPECT_EQ(fast.end, DecodeEnd::EndOfData);
      }
    }
  }
  EXPECT_GE(compared, 48);
}

TEST(Conformance, FuzzedFileThatReachesTheDecoderEnds) {
  const fs::path file =
      fs::path(CONFORMANCE_DIR) / "libnsgif/test/ns-afl-gif/id:000526,src:000482+000491,op:splice,rep:2.gif";
  if (!fs::exists(file)) GTEST_SKIP() << "no conformance pictures at " << CONFORMANCE_DIR;
  const ByteVector bytes = readAll(file);
  std::optional<testing::WalkedGif> walked = testing::walkGif(bytes);
  ASSERT_TRUE(walked);
  const Decoded fast = decode(true, bytes, *walked);
  const Decoded reference = decode(false, bytes, *walked);
  EXPECT_EQ(fast.error, reference.error);
  EXPECT_EQ(fast.end, reference.end);
  EXPECT_TRUE(fast.stream == reference.stream);
}

}  // namespace
}  // namespace tesselor
