// The end-of-run summary: the icon image files counted whole, and the preview
// laid out as a viewer of the index shows the files: record k's place holds
// the k-th 900 bytes the scan wrote, byte b in column b / 30, row b % 30. The
// expected places are worked by hand from the scan's walk (bands of 30 rows,
// 60 with S keeping even rows and columns only; with B from the bottom right
// corner, leftwards and upwards).

#include "converter/run_summary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "converter/icon_index_writer.h"
#include "converter/options.h"
#include "converter/reference_palette.h"
#include "platform/memory_file_system.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/param_names.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// A pixel value 1 to 15 that differs from its neighbours.
int pattern(int x, int y) { return 1 + (x * 7 + y * 3) % 15; }

std::uint32_t colourOf(int byte) {
  const Rgb666 colour = Rgb666::fromValue(kReferencePalette[static_cast<std::size_t>(byte)].paletteValue());
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

std::uint32_t sampleAt(const RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return packRgb(p[0], p[1], p[2]);
}

struct SummarisedRun {
  MemoryFileSystem files;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen{presenter, keys};
  ColourRemapTable remap{};
  RunSummary summary;

  SummarisedRun(const Options& options, const ScanArea& area) {
    for (std::size_t value = 0; value < remap.size(); ++value) remap[value] = static_cast<std::int32_t>(value);
    screen.setDisplayMode(options.displayMode);
    for (int y = 0; y < screen.mode().height; ++y) {
      for (int x = 0; x < screen.mode().width; ++x) screen.setPixel(x, y, pattern(x, y));
    }
    IconIndexWriter index(files);
    index.writeIconIndex(options, area, "PIC");
    index.close();
    summary = summariseRun(screen, options, area, remap, "PIC", index);
  }
};

struct PreviewCase {
  const char* name;
  const char* letters;  // B and S
  ScanArea area;
  int width, height;  // of the preview: the index's grid in pixels
  int storedHeight;   // the rows of icons the files hold, in pixels; black below
  // The screen pixel the preview shows at x, y.
  std::function<std::pair<int, int>(int, int)> source;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const PreviewCase kPreviews[] = {
    {"AForwardScanIsTheAreaItself", "", {0, 0, 60, 60}, 60, 60, 60,
     [](int x, int y) { return std::pair{x, y}; }},
    // Columns 60 down to 1, rows 30 up to 1: the area turned by half a turn.
    {"OptionBTurnsItByHalfATurn", "B", {0, 0, 60, 30}, 60, 30, 30,
     [](int x, int y) { return std::pair{60 - x, 30 - y}; }},
    // One 60 x 60 icon: every second column and row.
    {"OptionSTakesEverySecondPixel", "S", {0, 0, 60, 60}, 30, 30, 30,
     [](int x, int y) { return std::pair{2 * x, 2 * y}; }},
    // Columns 120, 118, ..., 2 and rows 120, 118, ..., 2.
    {"OptionsSAndBTogether", "SB", {0, 0, 120, 120}, 60, 60, 60,
     [](int x, int y) { return std::pair{120 - 2 * x, 120 - 2 * y}; }},
    // 75 rows: the index lists 3 rows of icons, the files hold 2 bands (2.5
    // rounded to even).
    {"IconsTheFilesDoNotHoldStayBlack", "", {0, 0, 60, 75}, 60, 90, 60,
     [](int x, int y) { return std::pair{x, y}; }},
};
// clang-format on

class RunSummaryPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(RunSummaryPreview, ShowsTheIconsAsTheFilesHoldThem) {
  const PreviewCase& c = GetParam();
  Options options;
  for (const char* letter = c.letters; *letter != '\0'; ++letter) {
    if (*letter == 'B') options.backwards = 1;
    if (*letter == 'S') options.scale = 1;
  }
  const SummarisedRun run(options, c.area);
  const RgbImage& sheet = run.summary.sheet;
  ASSERT_EQ(sheet.width, c.width);
  ASSERT_EQ(sheet.height, c.height);
  int wrong = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      std::uint32_t expected = 0;
      if (y < c.storedHeight) {
        const auto [sx, sy] = c.source(x, y);
        expected = colourOf(pattern(sx, sy));
      }
      if (sampleAt(sheet, x, y) != expected && wrong++ < 5) ADD_FAILURE() << "at " << x << ", " << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Scans, RunSummaryPreview, ::testing::ValuesIn(kPreviews), testing::PrintedName());

// The count of icon image files is of all of them, not of the names shown.
TEST(RunSummaryFiles, CountsEveryIconImageFile) {
  struct Case {
    std::int16_t bottom;
    const char* line;
  };
  for (const Case& c : {Case{330, "PIC.TIX: 231 icons in 4 icon image files (PIC.ico, PI1.ico, ..., PI3.ico)"},
                        Case{420, "PIC.TIX: 294 icons in 5 icon image files (PIC.ico, PI1.ico, ..., PI4.ico)"},
                        Case{480, "PIC.TIX: 336 icons in 6 icon image files (PIC.ico, PI1.ico, ..., PI5.ico)"},
                        Case{60, "PIC.TIX: 42 icons in 1 icon image file (PIC.ico)"},
                        Case{90, "PIC.TIX: 63 icons in 2 icon image files (PIC.ico, PI1.ico)"}}) {
    Options options;
    options.displayMode = 12, options.screenWidth = 640, options.screenHeight = 480;
    const SummarisedRun run(options, ScanArea{0, 0, 630, c.bottom});
    EXPECT_EQ(endOfRunReport(run.summary).lines, std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace tesselor
