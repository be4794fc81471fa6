// Pictures in the kitty graphics protocol: zlib-compressed 24-bit pixels in
// base64 chunks, read back here the way a terminal reads them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "screen/terminal/kitty_picture.h"

namespace tesselor {
namespace {

// Checks the base64 encoder against known pairs, then takes a whole kitty picture apart and
// compares it with its source. The picture test splits the output into escapes, gathers their
// control keys and joins their data, which goes through the decoder below and zlib's uncompress.
// The resulting bytes must equal the image's samples, so an error in chunking, encoding or
// compression shows up there.
TEST(Base64, MatchesTheStandardsExamples) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> examples[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [text, expected] : examples) {
    EXPECT_EQ(base64(reinterpret_cast<const unsigned char*>(text.data()), text.size()), expected) << text;
  }
}

// Collects six bits a digit and emits a byte once eight are there. For "Zg==", Z is 25 and g is
// 38: 25 x 64 + 38 = 1638, and 1638 >> 4 = 102, the letter f. The four bits left over are dropped.
// The text may hold only base64 digits and padding.
std::vector<unsigned char> fromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    value = value << 6 | static_cast<unsigned>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already emitted stay in value; the cast to a byte cuts them off, and the unsigned
      // shift lets them run out at the top.
      bytes.push_back(static_cast<unsigned char>(value >> bits));
    }
  }
  return bytes;
}

// A sheet of icons: 21 x 11 squares of 30 pixels in a few flat colours.
RgbImage iconSheet() {
  RgbImage image(630, 330);
  const std::uint32_t colours[] = {0x000000, 0x144814, 0x14A814, 0xC8A020, 0xF4F4F4};
  for (int y = 0; y < image.height; ++y) {
    // Pixel (65, 40) is in square (2, 1): (2 + 3 x 1) % 5 = 0, black. The index moves by 1 across
    // and 3 down, so squares sharing a side differ in colour.
    for (int x = 0; x < image.width; ++x) image.set(x, y, colours[(x / 30 + 3 * (y / 30)) % 5]);
  }
  return image;
}

TEST(KittyPicture, SendsTheCompressedPixelsInChunksATenthOfTheRawSize) {
  const RgbImage image = iconSheet();
  const std::string out = kittyPicture(image, 64, 16);
  ASSERT_FALSE(out.empty()) << "zlib loads";
  // The escapes: ESC _ G control;data ESC backslash, one a chunk.
  std::map<std::string, std::string> control;
  std::string data;
  std::size_t at = 0, chunks = 0;
  while (at < out.size()) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << at;
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(at + 3, end - at - 3);
    const std::size_t semicolon = body.find(';');
    ASSERT_NE(semicolon, std::string::npos);
    std::string keys = body.substr(0, semicolon);
    for (std::size_t start = 0; start < keys.size();) {
      const std::size_t comma = keys.find(',', start);
      const std::string pair = keys.substr(start, comma - start);
      control[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      // Must come before the step below: npos + 1 wraps to 0 and would parse the same keys again
      // without end.
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    const std::string chunk = body.substr(semicolon + 1);
    EXPECT_LE(chunk.size(), 4096u);
    data += chunk;
    ++chunks;
    at = end + 2;
    // at is already past this escape, so it tells whether another one follows.
    EXPECT_EQ(control["m"], at < out.size() ? "1" : "0") << "more chunks follow, or none";
  }
  EXPECT_GT(chunks, 1u);
  EXPECT_EQ(control["a"], "T");
  EXPECT_EQ(control["f"], "24");
  EXPECT_EQ(control["o"], "z");
  EXPECT_EQ(control["q"], "2");
  EXPECT_EQ(control["s"], "630");
  EXPECT_EQ(control["v"], "330");
  EXPECT_EQ(control["c"], "64");
  EXPECT_EQ(control["r"], "16");
  const std::vector<unsigned char> compressed = fromBase64(data);
  std::vector<unsigned char> pixels(image.samples.size());
  // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
  // check of both the result and the length.
  uLongf length = pixels.size();
  ASSERT_EQ(uncompress(pixels.data(), &length, compressed.data(), compressed.size()), Z_OK);
  ASSERT_EQ(length, image.samples.size());
  EXPECT_EQ(pixels, image.samples);
  // Raw, as four bytes a pixel in base64: 630 x 330 x 4 x 4 / 3 bytes.
  const std::size_t raw = 630u * 330u * 4u * 4u / 3u;
  // raw is 1,108,800, so the output, escapes included, must stay under 110,880 bytes.
  EXPECT_LT(10 * out.size(), raw) << out.size() << " bytes";
}

}  // namespace
}  // namespace tesselor
