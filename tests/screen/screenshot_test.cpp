// The screenshot and the PNG writer: the picture libpng reads back is the
// screen in its palette's colours, and a file that cannot be written is a
// PngWriteError that names it and says why.

#include "screen/screenshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/disk_file_system.h"
#include "platform/input_file.h"
#include "screen/png_writer.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/png_file.h"
#include "support/process_runner.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

struct ModeCase {
  const char* name;
  int mode;
};

class ScreenshotOfMode : public ::testing::TestWithParam<ModeCase> {
 protected:
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen{presenter, keys};
  testing::ScratchDirectory scratch;
  DiskFileSystem files;
};

// A palette entry for each colour whose three components all differ and run
// over the whole 6-bit range.
std::int32_t entryOf(int colour) {
  const int red = colour % 64, green = (colour * 7 + 11) % 64, blue = 63 - colour % 64;
  return red + 256 * green + 65536 * blue;
}

TEST_P(ScreenshotOfMode, EveryPixelHasItsPaletteEntrysColour) {
  screen.setDisplayMode(GetParam().mode);
  std::vector<std::int32_t> palette(256);
  for (int colour = 0; colour < 256; ++colour) palette[static_cast<std::size_t>(colour)] = entryOf(colour);
  screen.loadPalette(palette);
  const int width = screen.mode().width, height = screen.mode().height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) screen.setPixel(x, y, (x * 5 + y * 3) % 256);
  }
  const std::string path = (scratch.path() / "shot.png").string();
  writeScreenshot(screen, files, path);

  const testing::PngPicture png = testing::readPng(path);
  ASSERT_EQ(png.width, width);
  ASSERT_EQ(png.height, height);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // What the mode keeps of the colour number, as the screen draws it.
      const int drawn = screen.getPixel(x, y);
      const std::int32_t entry = entryOf(drawn);
      const std::array<int, 3> expected{testing::widenSixBits(entry & 0xFF), testing::widenSixBits((entry >> 8) & 0xFF),
                                        testing::widenSixBits((entry >> 16) & 0xFF)};
      if (png.at(x, y) != expected && ++differing <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  }
  EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenshotOfMode,
                         ::testing::Values(ModeCase{"Mode13", 13}, ModeCase{"Mode12", 12}, ModeCase{"Mode11", 11}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Screenshot, TextModeWritesNoFile) {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen{presenter, keys};
  testing::ScratchDirectory scratch;
  DiskFileSystem files;
  writeScreenshot(screen, files, (scratch.path() / "shot.png").string());
  EXPECT_TRUE(scratch.list().empty());
}

// 64 x 64 pixels that do not compress: about 12 KB of PNG.
RgbImage noise() {
  RgbImage image(64, 64);
  for (std::uint32_t i = 0; i < 64 * 64; ++i)
    image.set(static_cast<int>(i % 64), static_cast<int>(i / 64), i * 2654435761u);
  return image;
}

const std::string kNotRegular = "not a regular file";

struct FailureCase {
  const char* name;
  std::string path;  // relative to the scratch directory unless absolute
  std::string reason;
};

class PngWriterFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PngWriterFailure, NamesTheFileAndWhy) {
  testing::ScratchDirectory scratch;
  const std::string path =
      GetParam().path.front() == '/' ? GetParam().path : (scratch.path() / GetParam().path).string();
  const RgbImage image = noise();
  DiskFileSystem files;
  try {
    writePng(image, files, path);
    ADD_FAILURE() << "no error";
  } catch (const PngWriteError& error) {
    EXPECT_EQ(std::string(error.what()), path + ": " + GetParam().reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngWriterFailure,
                         ::testing::Values(FailureCase{"ADevice", "/dev/full", kNotRegular},
                                           FailureCase{"MissingDirectory", "missing/x.png",
                                                       "no such file or directory"},
                                           FailureCase{"ADirectory", ".", kNotRegular}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Neither a FIFO (opening it would wait for a reader), nor a symbolic link
// (never followed), nor a file the program has read, under whatever name, is
// written over; each is left as it is.
TEST(PngWriter, AFifoALinkAndTheProgramsOwnInputsAreLeftAsTheyAre) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", std::string("GIF87a"));
  scratch.write("elsewhere.png", std::string("kept"));
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("elsewhere.png", scratch.path() / "link.png");
  std::filesystem::create_hard_link(scratch.path() / "PIC.GIF", scratch.path() / "other.png");
  const std::string input = (scratch.path() / "PIC.GIF").string();
  DiskFileSystem files;
  InputFile reading(files.openForReading(input));
  const std::vector<std::pair<std::string, std::string>> cases{
      {"pipe.png", "not a regular file"},
      {"link.png", "not a regular file"},
      {"PIC.GIF", "is " + input + ", which this run reads; it is not written over"},
      {"other.png", "is " + input + ", which this run reads; it is not written over"},
  };
  const std::vector<std::string> before = scratch.list();
  for (const auto& [name, reason] : cases) {
    const std::string path = (scratch.path() / name).string();
    try {
      writePng(noise(), files, path);
      ADD_FAILURE() << name << ": no error";
    } catch (const PngWriteError& error) {
      EXPECT_EQ(std::string(error.what()), path + ": " + reason);
    }
  }
  EXPECT_EQ(scratch.list(), before);
  EXPECT_EQ(scratch.read("PIC.GIF"), (std::vector<unsigned char>{'G', 'I', 'F', '8', '7', 'a'}));
  EXPECT_EQ(scratch.read("elsewhere.png"), (std::vector<unsigned char>{'k', 'e', 'p', 't'}));
}

// A write that fails half-way (the process may not write files over 1000
// bytes) leaves no broken picture behind.
TEST(PngWriter, AFileThatFailsHalfWayIsRemoved) {
  testing::ScratchDirectory scratch;
  const std::string path = (scratch.path() / "shot.png").string();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  DiskFileSystem files;
  try {
    writePng(noise(), files, path);
  } catch (const PngWriteError& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(message, path + ": file too large");
  EXPECT_TRUE(scratch.list().empty());
}

struct EffortCase {
  const char* name;
  PngEffort effort;
  int colours;     // in the picture
  int width;       // odd widths end a row of two pixels a byte half-way
  int bitDepth;    // as the file's header gives it
  int colourType;  // 2 RGB, 3 palette
};

void PrintTo(const EffortCase& c, std::ostream* out) { *out << c.name; }

class PngEfforts : public ::testing::TestWithParam<EffortCase> {};

// Each effort keeps every pixel; the fast one writes a picture of at most
// 16 colours as a 4-bit palette picture, one of more as RGB. The header's
// bit depth and colour type are read from the file's bytes: the signature
// (8), the IHDR chunk's length and type (8), width and height (8), then
// the two.
TEST_P(PngEfforts, KeepEveryPixel) {
  const EffortCase& c = GetParam();
  RgbImage image(c.width, 9);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const auto colour = static_cast<std::uint32_t>((x * 5 + y * 3) % c.colours);
      image.set(x, y, colour * 0x0F1D35u + 0x203040u);
    }
  }
  testing::ScratchDirectory scratch;
  const std::string path = (scratch.path() / "sheet.png").string();
  DiskFileSystem files;
  writePng(image, files, path, c.effort);
  const testing::PngPicture png = testing::readPng(path);
  EXPECT_EQ(png.width, image.width);
  EXPECT_EQ(png.height, image.height);
  EXPECT_TRUE(png.rgb == image.samples);
  const std::vector<unsigned char> bytes = scratch.read("sheet.png");
  ASSERT_GT(bytes.size(), 26u);
  EXPECT_EQ(bytes[24], c.bitDepth);
  EXPECT_EQ(bytes[25], c.colourType);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngEfforts,
                         ::testing::Values(EffortCase{"FastOneColour", PngEffort::Fastest, 1, 1, 4, 3},
                                           EffortCase{"FastSixteenColoursOddWidth", PngEffort::Fastest, 16, 31, 4, 3},
                                           EffortCase{"FastSixteenColoursEvenWidth", PngEffort::Fastest, 16, 40, 4, 3},
                                           EffortCase{"FastSeventeenColours", PngEffort::Fastest, 17, 31, 8, 2},
                                           EffortCase{"SmallestSixteenColours", PngEffort::Smallest, 16, 31, 8, 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
