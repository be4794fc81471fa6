/*
 * Runs determineScanArea on an in-memory disk with a recording presenter and no typed keys, then
 * compares the area, option S and the way the run ended with hand-worked values. Constructing a
 * ScanRun is the whole run: it places the co-ordinate file, makes the call and turns two exception
 * types into plain fields, which the tests then read. The cases take the area from the file, from
 * the mode's defaults, or end in the option error or a numbered error.
 */
#include "converter/scan_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "converter/options.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

constexpr std::string_view kOptionErrorLine = "There was an error in your command line option list.";

// Modes other than 13 get 640 x 480 here, so 11 and 12 share their limits. Option S starts at 1,
// since a test can only see determineScanArea clear it if it was set before.
Options optionsFor(int mode, OptionState state) {
  Options options;
  options.displayMode = static_cast<std::int16_t>(mode);
  options.screenWidth = mode == 13 ? 320 : 640;
  options.screenHeight = mode == 13 ? 200 : 480;
  options.optionState = state;
  options.scale = 1;
  return options;
}

// One determineScanArea run on an in-memory disk.
struct ScanRun {
  MemoryFileSystem files;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen{presenter, keys};
  Options options;
  std::optional<ScanArea> area;  // nothing when the run ended
  bool ended = false;            // ended through the option error
  int error = 0;                 // the numbered error raised

  // The file must be on the disk before the call. After either exception area stays empty, and
  // ended or error tells which one came; an exception of another type leaves the constructor and
  // fails the test. The call works on the member options, so a test can see what it changed there.
  ScanRun(int mode, OptionState state, std::optional<std::string> file) : options(optionsFor(mode, state)) {
    if (file) files.addFile("cordinat.TSF", std::string_view(*file));
    try {
      area = determineScanArea(options, files, screen);
    } catch (const ProgramEnd&) {
      ended = true;
    } catch (const NumberedError& e) {
      error = e.code();
    }
  }
};

std::string lines(int left, int top, int right, int bottom) {
  return std::to_string(left) + "\r\n" + std::to_string(top) + "\r\n" + std::to_string(right) + "\r\n" +
         std::to_string(bottom) + "\r\n";
}

struct ScanCase {
  const char* behaviour;
  int mode;
  std::string file;
  std::optional<ScanArea> area;  // nothing: the option error
  int scaleAfter;
};

// A side whose length divides by 30 stays as it is: 10 to 100 is 90. Otherwise the far edge goes
// to the next multiple of 30 above it, 100 to 120, and from a left of 5 even 90 to 120. With fewer
// than 29 pixels left to the screen's side the near edge moves instead, 45 to 0 while 310 stays. A
// near edge already at 0 has the far one cut back, 292 to 270.
TEST(ScanArea, CoordinateFileIsValidatedAndSnapped) {
  // Option S is judged on the snapped height and needs 60: 0 to 50 becomes 60 and keeps it, 0 to
  // 30 stays 30 and loses it. Inverted, 100 to 40 counts as -60, which divides by 30 and is below
  // 60. A later blank field counts as 0, so three blank lines after a first answer fail because
  // right is below 30.
  const std::vector<ScanCase> cases = {
      {"default values from the file are snapped", 13, lines(0, 0, 300, 200), ScanArea{0, 0, 300, 180}, 1},
      {"width and height already multiples of 30", 13, lines(10, 10, 100, 100), ScanArea{10, 10, 100, 100}, 1},
      {"far edges move up to multiples of 30", 13, lines(5, 5, 100, 100), ScanArea{5, 5, 120, 120}, 1},
      {"near edge moves down when the far one is close to the side", 13, lines(45, 0, 310, 90), ScanArea{0, 0, 310, 90},
       1},
      {"edges equal to the screen size pass, mode 12", 12, lines(0, 0, 640, 480), ScanArea{0, 0, 630, 480}, 1},
      {"edges equal to the screen size pass, mode 11", 11, lines(0, 0, 640, 480), ScanArea{0, 0, 630, 480}, 1},
      {"right edge on a multiple of 30 moves out a whole 30", 13, lines(5, 0, 90, 90), ScanArea{5, 0, 120, 90}, 1},
      {"top moves down a step below its multiple of 30", 13, lines(0, 100, 300, 195), ScanArea{0, 60, 300, 195}, 1},
      {"far edge at the side cut back to whole cells", 13, lines(0, 0, 320, 200), ScanArea{0, 0, 300, 180}, 1},
      {"far edges just 29 short of the sides still move out", 13, lines(0, 0, 291, 171), ScanArea{0, 0, 300, 180}, 1},
      {"far edges closer to the sides are cut back", 13, lines(0, 0, 292, 172), ScanArea{0, 0, 270, 150}, 1},
      {"near edges at 30 move down to 0", 12, lines(30, 30, 620, 470), ScanArea{0, 0, 620, 470}, 1},
      {"mode 12 area already on the grid", 12, lines(0, 0, 630, 330), ScanArea{0, 0, 630, 330}, 1},
      {"inverted area passes and stays inverted", 13, lines(200, 0, 100, 90), ScanArea{200, 0, 120, 90}, 1},
      {"inverted height a multiple of 30 is not snapped and clears S", 13, lines(0, 100, 300, 40),
       ScanArea{0, 100, 300, 40}, 0},
      {"an area less than 60 high clears S", 13, lines(0, 0, 300, 30), ScanArea{0, 0, 300, 30}, 0},
      {"an area snapped to 60 high keeps S", 13, lines(0, 0, 300, 50), ScanArea{0, 0, 300, 60}, 1},
      {"hexadecimal and decimal forms", 13, "&H1E\r\n 0 \r\n\"1E2\"\r\n90.4\r\n", ScanArea{30, 0, 120, 90}, 1},
      {"wider than the screen", 13, lines(0, 0, 321, 100), std::nullopt, 1},
      {"left beyond the screen", 13, lines(321, 0, 100, 100), std::nullopt, 1},
      {"taller than the screen", 13, lines(0, 0, 100, 201), std::nullopt, 1},
      {"top beyond the screen", 12, lines(0, 481, 100, 100), std::nullopt, 1},
      {"right below 30", 13, lines(0, 0, 29, 100), std::nullopt, 1},
      {"bottom below 30", 13, lines(0, 0, 100, 29), std::nullopt, 1},
      {"left below 0", 13, lines(-1, 0, 100, 100), std::nullopt, 1},
      {"top below 0", 13, lines(0, -1, 100, 100), std::nullopt, 1},
      {"&HFFFF is -1, below 0", 13, "&HFFFF\r\n0\r\n100\r\n100\r\n", std::nullopt, 1},
      {"letters read as 0 fail as right", 13, "0\r\n0\r\nabc\r\n100\r\n", std::nullopt, 1},
      {"a first answer with three blank lines", 13, "0\r\n\r\n\r\n\r\n", std::nullopt, 1},
  };
  for (const ScanCase& c : cases) {
    ScanRun run(c.mode, OptionState::UseCoordinateFile, c.file);
    EXPECT_EQ(run.error, 0) << c.behaviour;
    EXPECT_EQ(run.area, c.area) << c.behaviour;
    // A row without an area must have ended through the option error, and a row with one must not
    // have.
    EXPECT_EQ(run.ended, !c.area.has_value()) << c.behaviour;
    EXPECT_EQ(run.options.scale, c.scaleAfter) << c.behaviour;
    // The co-ordinate file is only read.
    EXPECT_EQ(run.files.files().size(), 1u) << c.behaviour;
    EXPECT_EQ(run.files.contents("cordinat.TSF").size(), c.file.size()) << c.behaviour;
  }
}

// The same 0, 0, 300, 200 read from a file would come out 180 high; as a default it keeps its 200.
TEST(ScanArea, DefaultsByModeAreNotSnapped) {
  const std::vector<std::pair<int, ScanArea>> cases = {
      {13, ScanArea{0, 0, 300, 200}}, {12, ScanArea{0, 0, 630, 330}}, {11, ScanArea{0, 0, 630, 330}}};
  for (const auto& [mode, area] : cases) {
    for (OptionState state : {OptionState::NameText, OptionState::OptionList}) {
      // Whatever the co-ordinate file holds, without "-" it is not read.
      ScanRun run(mode, state, lines(0, 0, 999, 999));
      EXPECT_EQ(run.area, area) << mode;
      EXPECT_EQ(run.options.scale, 1) << mode;
    }
  }
}

TEST(ScanArea, WithoutOptionMinusNoFileIsNeeded) {
  ScanRun run(13, OptionState::OptionList, std::nullopt);
  EXPECT_EQ(run.error, 0);
  EXPECT_EQ(run.area, (ScanArea{0, 0, 300, 200}));
}

// Nothing, spaces alone and an empty pair of quotes all count as an empty first field. Only the
// first field has this meaning.
TEST(ScanArea, EmptyFirstFieldKeepsTheDefaultsAndOptionS) {
  // The later fields are not even converted: 99999 would overflow.
  for (const char* file : {"\r\n99999\r\n\r\n\r\n", "   \r\n1\r\n2\r\n3\r\n", "\"\"\r\n1\r\n2\r\n3\r\n"}) {
    ScanRun run(12, OptionState::UseCoordinateFile, std::string(file));
    EXPECT_EQ(run.error, 0);
    EXPECT_EQ(run.area, (ScanArea{0, 0, 630, 330}));
    EXPECT_EQ(run.options.scale, 1);
  }
}

TEST(ScanArea, OptionErrorPrintsItsLineThenTheUsageText) {
  ScanRun run(13, OptionState::UseCoordinateFile, lines(0, 0, 321, 100));
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(
      run.presenter.transcript.rfind(std::string(kOptionErrorLine) + "\n\nUsage: TESSELOR filname [options]\n", 0), 0u)
      << run.presenter.transcript;
  const std::vector<std::string>& events = run.presenter.events;
  // Stops the test before events[0] and events[1] are read from a list that is too short.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "colour 12");
  EXPECT_EQ(events[1], "text " + std::string(kOptionErrorLine));
  auto usage = std::find(events.begin(), events.end(), "text Usage: TESSELOR filname [options]");
  ASSERT_NE(usage, events.end());
  EXPECT_EQ(*(usage - 1), "colour 8");
}

// Values have to fit 16 signed bits: 40000 is above 32767 and -40000 below -32768. Hexadecimal is
// taken as a bit pattern, so &HFFFF passes as -1 while &H10000 needs a seventeenth bit.
TEST(ScanArea, UnreadableCoordinateFileRaisesItsError) {
  const std::vector<std::pair<std::optional<std::string>, int>> cases = {
      {std::nullopt, errorcode::FileNotFound},
      {"1\r\n2\r\n3\r\n", errorcode::InputPastEndOfFile},
      {"0\r\n0\r\n40000\r\n100\r\n", errorcode::Overflow},
      {"0\r\n0\r\n100\r\n-40000\r\n", errorcode::Overflow},
      {"&H10000\r\n0\r\n100\r\n100\r\n", errorcode::Overflow},
  };
  for (const auto& [file, code] : cases) {
    ScanRun run(13, OptionState::UseCoordinateFile, file);
    EXPECT_EQ(run.error, code) << file.value_or("(no file)");
    EXPECT_TRUE(run.presenter.transcript.empty());
  }
}

}  // namespace
}  // namespace tesselor
