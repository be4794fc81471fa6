// TESSELOR_SCREENSHOT on the real binary: the PNG holds the decoded picture
// in its palette's colours, and a screenshot that cannot be written costs one
// line on standard error and nothing else.

#include <gtest/gtest.h>

#include <string>

#include "support/gif_fixtures.h"
#include "support/png_file.h"
#include "support/process_runner.h"
#include "support/terminal_runner.h"

namespace tesselor {
namespace {

using testing::Bytes;

// A 320 x 200 picture of 256 colours: in mode 13 it covers the whole screen.
testing::Picture fullScreenPicture() { return testing::photoLikePicture(320, 200, 8, 3); }

TEST(Screenshot, HoldsThePictureInItsOwnColoursAsGiflibDecodesIt) {
  testing::ScratchDirectory scratch;
  const testing::Picture picture = fullScreenPicture();
  const Bytes gif = testing::encodeWithGiflib(picture);
  scratch.write("PIC.GIF", gif);
  const auto result =
      testing::runProgram(TESSELOR_BINARY, {"PIC", "0G"}, scratch.path(), "", {"TESSELOR_SCREENSHOT=shot.png"});
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  const std::vector<std::uint8_t> indices = testing::decodeWithGiflib(gif);
  ASSERT_EQ(indices.size(), 320u * 200u);
  const testing::PngPicture png = testing::readPng(scratch.path() / "shot.png");
  ASSERT_EQ(png.width, 320);
  ASSERT_EQ(png.height, 200);
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The screen holds each colour's 8-bit components cut to 6 bits.
      const testing::Colour& colour = picture.colours[indices[static_cast<std::size_t>(y * 320 + x)]];
      const std::array<int, 3> expected{testing::widenSixBits(colour.red / 4), testing::widenSixBits(colour.green / 4),
                                        testing::widenSixBits(colour.blue / 4)};
      if (png.at(x, y) != expected && ++differing <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  }
  EXPECT_EQ(differing, 0);
}

struct UnwritableCase {
  const char* name;
  std::string path;  // "SCRATCH/" stands for the run's directory
  std::string reason;
};

class UnwritableScreenshot : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableScreenshot, IsToldInOneLineAndEveryIconIsWritten) {
  // The files of the same conversion without a screenshot.
  testing::ScratchDirectory plain;
  const Bytes gif = testing::encodeWithGiflib(fullScreenPicture());
  plain.write("PIC.GIF", gif);
  const auto expected = testing::runProgram(TESSELOR_BINARY, {"PIC", "0G"}, plain.path());
  ASSERT_EQ(expected.status, 0) << expected.errors;

  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", gif);
  std::string path = GetParam().path;
  if (path.starts_with("SCRATCH/")) path = (scratch.path() / path.substr(8)).string();
  const auto result =
      testing::runProgram(TESSELOR_BINARY, {"PIC", "0G"}, scratch.path(), "", {"TESSELOR_SCREENSHOT=" + path});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "tesselor: warning: screenshot not written: " + path + ": " + GetParam().reason + "\n");
  EXPECT_EQ(result.output, expected.output);
  ASSERT_EQ(scratch.list(), plain.list());
  for (const std::string& name : plain.list()) EXPECT_EQ(scratch.read(name), plain.read(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Paths, UnwritableScreenshot,
                         ::testing::Values(UnwritableCase{"ADevice", "/dev/full", "not a regular file"},
                                           UnwritableCase{"ThePicture", "SCRATCH/PIC.GIF",
                                                          "is PIC.GIF, which this run reads; it is not written over"},
                                           UnwritableCase{"MissingDirectory", "SCRATCH/missing/x.png",
                                                          "no such file or directory"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// On a terminal the line comes once the terminal is the shell's again: after
// the alternate screen is left, where nothing wipes it.
TEST(UnwritableScreenshotOnATerminal, IsToldAfterTheTerminalIsRestored) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", testing::encodeWithGiflib(fullScreenPicture()));
  const auto result = testing::runOnTerminal(TESSELOR_BINARY, {"PIC", "0G"}, scratch.path(),
                                             {"TESSELOR_SCREENSHOT=/nonexistent/x.png"});
  EXPECT_EQ(result.status, 0);
  const std::size_t restored = result.output.rfind("\x1b[?1049l");
  ASSERT_NE(restored, std::string::npos);
  const std::size_t line = result.output.find("tesselor: warning: screenshot not written: /nonexistent/x.png: ");
  ASSERT_NE(line, std::string::npos) << result.output;
  EXPECT_GT(line, restored);
  EXPECT_EQ(result.output.find("screenshot not written"), line + std::string("tesselor: warning: ").size())
      << "told once";
}

}  // namespace
}  // namespace tesselor
