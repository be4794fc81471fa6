/*
 * Checks how a picture's colour table becomes a 6-bit palette and a table that maps each colour to
 * one of sixteen reference colours. The entries go in one by one; grey scale fills the mapping at
 * once, option N leaves it at zero, and otherwise the interactive matcher fills it afterwards from
 * key presses. Most tests build a small bench around the converter and read the palette, the
 * mapping, the screen cells and the printed transcript. The last ones run the whole converter on a
 * tiny picture to see how a failure inside the matcher ends the run.
 */
#include "converter/palette_converter.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "converter/error_handlers.h"
#include "converter/options.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/converter_harness.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// The character code that fills both rows of colour samples on the matcher's screen.
constexpr int kBlock = 219;

// Keys as pollKey hands them out, each a whole text; "" is a poll that finds
// nothing. After the script no key comes again.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::vector<std::string> keys) : keys_(keys.begin(), keys.end()) {}
  // Each call uses up one text, an empty one included, so a "" in the script stands for exactly
  // one poll without a key.
  std::string pollKey() override {
    if (keys_.empty()) return "";
    std::string key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // Waiting on a used-up script would hang the test, so it ends in the input error instead.
  // Nothing is taken from the script here; the next poll does that.
  void waitForKey() override {
    if (keys_.empty()) throw NumberedError(errorcode::InputPastEndOfFile);
  }
  std::string readLine(LineEcho&) override { throw NumberedError(errorcode::InputPastEndOfFile); }

 private:
  std::deque<std::string> keys_;
};

// Everything one conversion needs, wired together. Member order matters: C++ builds members in the
// order declared, so the presenter must precede the screen, the screen the handlers, and all of
// them the converter. The converter works on the bench's own options, palette and remap, so a test
// may set options after building the bench and read the results from it.
struct ConverterBench {
  explicit ConverterBench(KeySource& keys) : screen(presenter, keys), handlers(screen) {}
  // Converts the entries as the reader hands them over.
  void convert(const std::vector<std::array<int, 3>>& entries) {
    // Must come before the first colour: it prints the heading, and each converted colour then
    // adds its dot behind it.
    converter.startConversion();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      converter.convertColour(static_cast<int>(i), entries[i][0], entries[i][1], entries[i][2]);
    }
  }

  testing::RecordingPresenter presenter;
  ScreenServices screen;
  ErrorHandlers handlers;
  Options options;
  PicturePalette palette{};
  ColourRemapTable remap{};
  PaletteConverter converter{screen, handlers, options, palette, remap};
};

// A palette value as the screen takes it: red in the low byte, then green, then blue, each 0 to
// 63. For example, value(2, 4, 8) is 2 + 1024 + 524288 = 525314.
constexpr std::int32_t value(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// The indices here start at 0, while the matcher's entries are counted from 1: its "entry 2" is
// index 1, the colour (5, 18, 5).
TEST(ReferencePalette, HoldsTheSixteenTargetColours) {
  EXPECT_EQ(kReferencePalette[0].paletteValue(), 0);
  EXPECT_EQ(kReferencePalette[0].greyLevel, 5);
  EXPECT_EQ(kReferencePalette[1].paletteValue(), value(5, 18, 5));
  EXPECT_EQ(kReferencePalette[6].paletteValue(), value(5, 39, 51));
  EXPECT_EQ(kReferencePalette[7].paletteValue(), value(50, 40, 8));
  EXPECT_EQ(kReferencePalette[12].paletteValue(), value(51, 5, 63));
  EXPECT_EQ(kReferencePalette[13].paletteValue(), value(16, 16, 16));
  EXPECT_EQ(kReferencePalette[14].greyLevel, 41);
  EXPECT_EQ(kReferencePalette[15].paletteValue(), value(61, 61, 61));
}

TEST(PaletteConverter, PicturePaletteDropsTheTwoLowBits) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ConverterBench bench(keys);
  // Option N switches off the mapping and the printing, but the picture palette is still filled.
  bench.options.noPaletteConversion = 1;
  bench.convert({{8, 16, 32}, {11, 255, 3}, {255, 255, 255}});
  EXPECT_EQ(bench.palette[0], value(2, 4, 8));
  EXPECT_EQ(bench.palette[1], value(2, 63, 0));
  EXPECT_EQ(bench.palette[2], value(63, 63, 63));
  EXPECT_EQ(bench.palette[3], 0) << "entries past the table stay black";
}

// The outcome by level: 0-10 give 0, 11-28 give 13, 29-50 give 14, 51-63 give 15.
int expectedGrey(int level) { return level <= 10 ? 0 : level <= 28 ? 13 : level <= 50 ? 14 : 15; }

// The bounds lie midway between the reference greys 5, 16, 41 and 61. Levels 10 and 11 fall either
// side of 10.5, and 28 and 29 either side of 28.5; 51 is ten away from both 41 and 61 and goes to
// the lighter one.
TEST(GreyScaleMatch, EveryLevelGoesToItsRange) {
  for (int level = 0; level <= 63; ++level) EXPECT_EQ(greyScaleMatch(level), expectedGrey(level)) << level;
}

TEST(PaletteConverter, GreyScaleNamedLevels) {
  const std::pair<int, int> cases[] = {{5, 0},   {10, 0},  {11, 13}, {16, 13}, {28, 13}, {29, 14},
                                       {41, 14}, {50, 14}, {51, 15}, {61, 15}, {63, 15}, {0, 0}};
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ConverterBench bench(keys);
  bench.options.greyScale = 1;
  std::vector<std::array<int, 3>> entries;
  // The three components differ only in their two low bits, which are dropped, so their mean is
  // exactly the level. Level 41 gives 164, 167 and 165, and each becomes 41.
  for (auto [level, result] : cases) entries.push_back({level * 4, level * 4 + 3, level * 4 + 1});
  bench.convert(entries);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(bench.remap[i], cases[i].second) << "level " << cases[i].first;
  }
}

TEST(PaletteConverter, GreyLevelIsTheRoundedMeanOfTheSixBitComponents) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ConverterBench bench(keys);
  bench.options.greyScale = 1;
  bench.convert({
      {40, 40, 44},     // 10 10 11: 10.33 -> 10 -> 0
      {40, 44, 44},     // 10 11 11: 10.67 -> 11 -> 13
      {0, 0, 33 * 4},   // 0 0 33: 11 -> 13
      {0, 0, 32 * 4},   // 0 0 32: 10.67 -> 11 -> 13
      {0, 0, 31 * 4},   // 0 0 31: 10.33 -> 10 -> 0
      {255, 255, 255},  // 63 -> 15
      {255, 0, 255},    // 42 -> 14
  });
  EXPECT_EQ(bench.remap[0], 0);
  EXPECT_EQ(bench.remap[1], 13);
  EXPECT_EQ(bench.remap[2], 13);
  EXPECT_EQ(bench.remap[3], 13);
  EXPECT_EQ(bench.remap[4], 0);
  EXPECT_EQ(bench.remap[5], 15);
  // Grey scale changes only the mapping; the picture palette is filled as without it.
  EXPECT_EQ(bench.palette[5], 63 + 256 * 63 + 65536 * 63);
  EXPECT_EQ(bench.remap[6], 14);
  EXPECT_EQ(bench.presenter.transcript, "Converting palette...\n.......");
}

TEST(PaletteConverter, OptionNOverridesGAndPrintsNothing) {
  // With N set, the outcome must be the same whether G is off or on.
  for (std::int16_t grey : {std::int16_t{0}, std::int16_t{1}}) {
    TypedAheadKeys keys = TypedAheadKeys::fromText("");
    ConverterBench bench(keys);
    bench.options.noPaletteConversion = 1;
    bench.options.greyScale = grey;
    bench.convert({{255, 255, 255}, {100, 100, 100}});
    EXPECT_EQ(bench.presenter.transcript, "");
    // An untouched table is all zeros, although the palette below has been filled.
    EXPECT_EQ(bench.remap, ColourRemapTable{});
    EXPECT_EQ(bench.palette[0], value(63, 63, 63));
  }
}

TEST(PaletteConverter, TwoEntriesGiveTheHeadingAndTwoDots) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ConverterBench bench(keys);
  bench.convert({{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(bench.presenter.transcript, "Converting palette...\n..");
  EXPECT_EQ(bench.remap, ColourRemapTable{}) << "the matcher fills the table later";
}

// ---- the interactive matcher ----

struct KeyCase {
  const char* name;
  const char* keys;        // typed ahead
  // Its size also sets how many colours are matched, so the keys must hold one ENTER for each
  // entry.
  std::vector<int> remap;  // entries 0.. of the table afterwards
};

class MatcherKeys : public ::testing::TestWithParam<KeyCase> {};

// The matcher counts reference entries from 1 to 16 and stores the choice less one, so ENTER at
// the start entry 2 stores 1.
TEST_P(MatcherKeys, GiveTheChosenReferenceEntryMinusOne) {
  const KeyCase& c = GetParam();
  TypedAheadKeys keys = TypedAheadKeys::fromText(c.keys);
  ConverterBench bench(keys);
  std::vector<std::array<int, 3>> entries(c.remap.size(), {0, 0, 0});
  bench.convert(entries);
  bench.converter.matchInteractively(static_cast<int>(c.remap.size()));
  for (std::size_t i = 0; i < c.remap.size(); ++i) EXPECT_EQ(bench.remap[i], c.remap[i]) << "colour " << i;
  // The entry after the last matched colour must stay untouched, which shows that the matcher
  // stops at the count it was given.
  EXPECT_EQ(bench.remap[c.remap.size()], 0);
}

// In "FourColours" the candidate starts at 2 each time: "<<" goes to 1 and wraps to 16, stored as
// 15; a bare ENTER stores 1; "." goes to 3, stored as 2; "<" goes to 1, stored as 0. The string
// with \x1B is split because the following "a" is a hex digit and would otherwise become part of
// the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, MatcherKeys,
    ::testing::Values(KeyCase{"EnterAtOnceTakesEntryTwo", "\r", {1}},                   // ENTER at once: entry 2
                      KeyCase{"LineFeedIsEnter", "\n", {1}},                            // a line feed is ENTER too
                      KeyCase{"LeftTakesEntryOne", "<\r", {0}},                         // entry 1
                      KeyCase{"BelowOneWrapsToSixteen", "<<\r", {15}},                  // below 1 wraps to 16
                      KeyCase{"CommaIsLeft", ",\r", {0}},                               // "," is "<"
                      KeyCase{"RightTakesEntryThree", ">\r", {2}},                      //
                      KeyCase{"DotIsRight", ".\r", {2}},                                // "." is ">"
                      KeyCase{"FourteenStepsUpTakeSixteen", ">>>>>>>>>>>>>>\r", {15}},  // 14 steps up: entry 16
                      KeyCase{"FifteenStepsUpWrapToOne", ">>>>>>>>>>>>>>>\r", {0}},     // 15 steps: 16 wraps to 1
                      KeyCase{"LeftThenRightComesBack", "<>\r", {1}},                   //
                      KeyCase{"OtherKeysArePassedOver",
                              "x \t<\x1B"
                              "a\r",
                              {0}},                                              // other keys are passed over
                      KeyCase{"TwoColoursTwoScreens", "\r\r", {1, 1}},           // two colours, two screens
                      KeyCase{"EachColourStartsAtEntryTwo", "<\r>>\r", {0, 3}},  // each colour starts at entry 2
                      KeyCase{"FourColours", "<<\r\r.\r<\r", {15, 1, 2, 0}}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(Matcher, ExtendedKeysMatchNothing) {
  using namespace std::string_literals;
  // The s suffix keeps the leading zero byte, at which a plain C string would end. A key counts
  // only as a whole text, so neither "<<" nor a zero byte followed by "<" moves the candidate.
  // Only ">" does, from entry 2 to 3, stored as 2.
  ScriptedKeys keys({"\0K"s, "\0M"s, "<<"s, "\0<"s, ">"s, "\r"});
  ConverterBench bench(keys);
  bench.convert({{0, 0, 0}});
  bench.converter.matchInteractively(1);
  EXPECT_EQ(bench.remap[0], 2);
}

TEST(Matcher, ScreenOfOneColourStep) {
  // Colour 1: ">" while keys wait changes the candidate without a redraw.
  TypedAheadKeys keys = TypedAheadKeys::fromText("\r>\r");
  ConverterBench bench(keys);
  bench.convert({{0, 0, 0}, {200, 100, 40}});
  bench.converter.matchInteractively(2);
  const ScreenServices& screen = bench.screen;
  EXPECT_EQ(screen.mode().number, 13);
  EXPECT_EQ(screen.paletteEntry(0), 0);
  // The components 200, 100 and 40 divided by four.
  EXPECT_EQ(screen.paletteEntry(1), value(50, 25, 10)) << "picture palette loaded";
  // Palette entry 255 carries the candidate's colour. The ENTER was already waiting when ">" was
  // handled, so this entry was not reloaded, although the choice itself moved on to entry 3.
  EXPECT_EQ(screen.paletteEntry(255), value(5, 18, 5)) << "the row still shows entry 2";
  EXPECT_EQ(bench.remap[1], 2);
  const std::string line1 = "Use the < and > keys until these two";
  for (std::size_t column = 0; column < line1.size(); ++column) {
    // Screen rows and columns are counted from 1, string positions from 0.
    EXPECT_EQ(screen.cell(1, static_cast<int>(column) + 1).character, static_cast<std::uint8_t>(line1[column]));
    EXPECT_EQ(screen.cell(1, static_cast<int>(column) + 1).colour, 15);
  }
  EXPECT_EQ(screen.cell(3, 1).character, 'e');
  // Row 4 is drawn in the number of the picture colour being matched, here 1, and row 5 in colour
  // 255, the candidate, so the two samples stand one above the other.
  for (int column = 1; column <= 8; ++column) {
    EXPECT_EQ(screen.cell(4, column).character, kBlock);
    EXPECT_EQ(screen.cell(4, column).colour, 1);
    EXPECT_EQ(screen.cell(5, column).character, kBlock);
    EXPECT_EQ(screen.cell(5, column).colour, 255);
  }
  EXPECT_EQ(screen.cell(4, 9).character, ' ');
  EXPECT_EQ(screen.cell(5, 9).character, ' ');
  const std::string block(8, static_cast<char>(kBlock));
  const std::string screenText =
      "Use the < and > keys until these two\ncolors are as close as possible to \n"
      "each other then press ENTER\n" +
      block + "\n" + block + "\n";
  // Two colours give two full screens. The second holds no extra row of blocks, since the ">"
  // caused no redraw.
  EXPECT_EQ(bench.presenter.transcript, "Converting palette...\n.." + screenText + screenText);
}

TEST(Matcher, RowIsRedrawnWhenNoKeyWaits) {
  // The two ">" move the candidate from 2 to 4. The empty poll then finds no key waiting, which
  // brings the redraw before ENTER is read.
  ScriptedKeys keys({">", ">", "", "\r"});
  ConverterBench bench(keys);
  bench.convert({{0, 0, 0}});
  bench.converter.matchInteractively(1);
  EXPECT_EQ(bench.remap[0], 3);
  EXPECT_EQ(bench.screen.paletteEntry(255), value(5, 28, 5)) << "entry 4 shown";
  const std::string block(8, static_cast<char>(kBlock));
  // The third row of blocks is the redraw; the two before it are the picture colour and the first
  // candidate.
  EXPECT_TRUE(bench.presenter.transcript.ends_with(block + "\n" + block + "\n" + block + "\n"));
}

TEST(Matcher, SwitchesToModeThirteenUnderTheHandlers) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("\r\r");
  ConverterBench bench(keys);
  bench.convert({{0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(bench.handlers.state(), HandlerState::None);
  bench.converter.matchInteractively(2);
  // The general handler stays in force after the matcher returns.
  EXPECT_EQ(bench.handlers.state(), HandlerState::General);
  std::vector<std::string> structure;
  for (const std::string& event : bench.presenter.events) {
    // Other events are left out, so only the order of mode switch and clearing counts: the mode is
    // set once, and the screen is cleared for each of the two colours.
    if (event == "mode 13" || event == "clear") structure.push_back(event);
  }
  EXPECT_EQ(structure, (std::vector<std::string>{"mode 13", "clear", "clear"}));
}

TEST(Matcher, NoGraphicsAdapterGivesTheAdapterMessage) {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("\r");
  // Built by hand because the bench gives its screen no adapter argument.
  ScreenServices screen(presenter, keys, Adapter::TextOnly);
  ErrorHandlers handlers(screen);
  Options options;
  PicturePalette palette{};
  ColourRemapTable remap{};
  PaletteConverter converter(screen, handlers, options, palette, remap);
  EXPECT_THROW(converter.matchInteractively(2), ProgramEnd);
  EXPECT_EQ(presenter.transcript, "Sorry, this program requires a VGA graphics adapter.\n");
}

// A 1 x 1 picture with a two-entry colour table.
const std::vector<std::uint8_t> kTwoColourPicture = {
    'G',  'I',  'F',  '8',  '7',  'a',  // signature
    0x01, 0x00, 0x01, 0x00,             // logical screen 1 x 1
    0x80, 0x00, 0x00,                   // packed (bitsPerPixel 1), background, aspect
    0x00, 0x00, 0x00,                   // entry 0
    0xFF, 0xFF, 0xFF,                   // entry 1
    0x2C,                               // image separator
    0x00, 0x00, 0x00, 0x00,             // left, top
    0x01, 0x00, 0x01, 0x00,             // width, height
    0x00, 0x02,                         // packed, minimum code size
    0x02, 0x44, 0x01, 0x00, 0x3B,       // one sub-block, terminator, trailer
};

TEST(Matcher, InputUsedUpGoesToTheGeneralHandler) {
  // The picture has two colours and so needs two ENTERs. These texts fall short: no key at all,
  // one ENTER, and two moves without an ENTER.
  for (const char* typed : {"", "\r", "<<"}) {
    testing::ConverterHarness harness(typed);
    harness.files.addFile("PIC.GIF", kTwoColourPicture);
    EXPECT_EQ(harness.run("PIC"), 1);
    EXPECT_TRUE(harness.presenter.transcript.ends_with(
        "OOPS! Looks like something went wrong. Please try again.\nError code: 62 \n"))
        << typed;
    // The run must leave the graphics mode and end in text mode.
    EXPECT_EQ(harness.screen.mode().number, 0);
  }
}

TEST(Matcher, WithoutAnAdapterTheRunEndsWithTheAdapterMessage) {
  // The keys would be enough for both colours, so the run cannot end for want of input.
  testing::ConverterHarness harness("\r\r", Adapter::TextOnly);
  harness.files.addFile("PIC.GIF", kTwoColourPicture);
  EXPECT_EQ(harness.run("PIC"), 1);
  // The two dots before the message show that both colours were converted first; the adapter is
  // missed only when the matcher needs its graphics mode.
  EXPECT_TRUE(harness.presenter.transcript.ends_with(
      "Converting palette...\n..Sorry, this program requires a VGA graphics adapter.\n"));
}

}  // namespace
}  // namespace tesselor
