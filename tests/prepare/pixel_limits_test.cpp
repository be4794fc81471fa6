// The most pixels a header may declare, by format, against limits worked
// out by hand from the budgets: 150 MB of progressive JPEG coefficients
// (2 bytes a sample, chroma at its subsampled count), 100 MB of Adam7 PNG
// samples, 250 MB of TIFF samples, 24 M pixels of HEIF, 200 M PNG samples
// (a 16-bit one counting as four), 16 M for GIF, 100 M for the rest.

#include "prepare/pixel_limits.h"

#include <gtest/gtest.h>

#include <optional>

namespace tesselor::prepare {
namespace {

struct LimitCase {
  std::string name;
  const char* loader;
  int bands;
  VipsBandFormat format;
  bool interlaced;
  std::optional<std::string> subsampling;
  long long pixels;
  std::string kind;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class PixelLimitOf : public ::testing::TestWithParam<LimitCase> {};

vips::VImage headerFor(const LimitCase& c) {
  static const bool started = VIPS_INIT("prepare_tests") == 0;
  EXPECT_TRUE(started);
  vips::VImage image = vips::VImage::black(1, 1, vips::VImage::option()->set("bands", c.bands)).cast(c.format).copy();
  if (c.interlaced) image.set("interlaced", 1);
  if (c.subsampling) image.set("jpeg-chroma-subsample", c.subsampling->c_str());
  return image;
}

TEST_P(PixelLimitOf, IsWhatItsBudgetAllows) {
  const LimitCase& c = GetParam();
  const PixelLimit limit = pixelLimitFor(headerFor(c), c.loader, 0);
  EXPECT_EQ(limit.pixels, c.pixels);
  EXPECT_EQ(limit.kind, c.kind);
  // --max-pixels decides alone, whatever the format.
  EXPECT_EQ(pixelLimitFor(headerFor(c), c.loader, 1234).pixels, 1234);
  EXPECT_EQ(pixelLimitFor(headerFor(c), c.loader, 1234).kind, "");
}

constexpr const char* kJpeg = "VipsForeignLoadJpegSource";
constexpr const char* kPng = "VipsForeignLoadPngSource";
constexpr const char* kTiff = "VipsForeignLoadTiffSource";
constexpr auto kUchar = VIPS_FORMAT_UCHAR;
constexpr auto kUshort = VIPS_FORMAT_USHORT;

const LimitCase kLimits[] = {
    {"BaselineJpeg", kJpeg, 3, kUchar, false, "4:2:0", 100'000'000, ""},
    // 150 MB / (2 x (1 + 2 x 1/4)) = 50 M; / (2 x 3) = 25 M; / (2 x 4).
    {"ProgressiveJpeg420", kJpeg, 3, kUchar, true, "4:2:0", 50'000'000, "a progressive JPEG"},
    {"ProgressiveJpeg422", kJpeg, 3, kUchar, true, "4:2:2", 37'500'000, "a progressive JPEG"},
    {"ProgressiveJpeg444", kJpeg, 3, kUchar, true, "4:4:4", 25'000'000, "a progressive JPEG"},
    {"ProgressiveGreyJpeg", kJpeg, 1, kUchar, true, std::nullopt, 75'000'000, "a progressive JPEG"},
    {"ProgressiveCmykJpeg", kJpeg, 4, kUchar, true, "4:4:4:4", 18'750'000, "a progressive JPEG"},
    // 200 M samples / 3; / (4 x 4); grey: the general limit.
    {"Png8BitRgb", kPng, 3, kUchar, false, std::nullopt, 66'666'666, ""},
    {"Png16BitRgba", kPng, 4, kUshort, false, std::nullopt, 12'500'000, ""},
    {"Png8BitGrey", kPng, 1, kUchar, false, std::nullopt, 100'000'000, ""},
    // 100 MB / 4 is below 200 M / 4; / 3 below 66 M; 16-bit RGBA: 100 MB / 8
    // equals the sample limit, which stays the one named.
    {"Adam7Png8BitRgba", kPng, 4, kUchar, true, std::nullopt, 25'000'000, "an interlaced PNG"},
    {"Adam7Png8BitRgb", kPng, 3, kUchar, true, std::nullopt, 33'333'333, "an interlaced PNG"},
    {"Adam7Png16BitRgba", kPng, 4, kUshort, true, std::nullopt, 12'500'000, ""},
    // 250 MB / 3, / 8, / 12; 1 byte a pixel: the general limit.
    {"Tiff8BitRgb", kTiff, 3, kUchar, false, std::nullopt, 83'333'333, "a TIFF of 3 bytes a pixel"},
    {"Tiff16BitCmyk", kTiff, 4, kUshort, false, std::nullopt, 31'250'000, "a TIFF of 8 bytes a pixel"},
    {"TiffFloatLab", kTiff, 3, VIPS_FORMAT_FLOAT, false, std::nullopt, 20'833'333, "a TIFF of 12 bytes a pixel"},
    {"TiffGrey", kTiff, 1, kUchar, false, std::nullopt, 100'000'000, ""},
    {"Heif", "VipsForeignLoadHeifSource", 3, kUchar, false, std::nullopt, 24'000'000, "a HEIF or AVIF picture"},
    {"Gif", "VipsForeignLoadNsgifSource", 4, kUchar, false, std::nullopt, 16'000'000, ""},
    {"Webp", "VipsForeignLoadWebpSource", 4, kUchar, false, std::nullopt, 100'000'000, ""},
};

INSTANTIATE_TEST_SUITE_P(Formats, PixelLimitOf, ::testing::ValuesIn(kLimits),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tesselor::prepare
