/*
 * Checks the screen model through its public calls: display modes, palette, pixel drawing, the
 * text grid, the cursor and line input. The tests act on a ScreenServices, then read the result
 * back from its cells, pixels and palette or from the transcript that the recording presenter
 * keeps. Pixels need a graphics mode first, and choosing the mode already shown resets nothing, so
 * loops over modes pass through another mode between cases. The last part feeds the same typed
 * input to the screen twice, once directly and once wrapped in OneLineAtATime, and compares the
 * two outcomes.
 */
#include "screen/screen_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/numbered_error.h"
#include "screen/typed_ahead_keys.h"
#include "support/error_code.h"
#include "support/one_line_at_a_time.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// The presenter and the keys are declared before the screen because members are built in that
// order and the screen's constructor takes both.
class Screen : public ::testing::Test {
 protected:
  // Reads a text row, counted from 1, out of the grid cell by cell.
  std::string row(int number) {
    std::string text;
    for (int column = 1; column <= screen.mode().textColumns; ++column) {
      text += static_cast<char>(screen.cell(number, column).character);
    }
    // On a blank row the search finds nothing and returns npos; adding 1 wraps that to 0, so the
    // result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen{presenter, keys};
};

TEST_F(Screen, EachModeHasItsSizeTextGridAndTextColour) {
  struct Case {
    int mode, width, height, columns, rows, textColour;
  };
  // Naming the type of the first element is enough for the list to be deduced as one of Case.
  for (Case c : {Case{13, 320, 200, 40, 25, 15},
                 {12, 640, 480, 80, 30, 15},
                 {11, 640, 480, 80, 30, 1},
                 {2, 640, 200, 80, 25, 1},
                 {0, 0, 0, 80, 25, 7}}) {
    // Leaves for another mode first, so that the next call is a real switch, which loads the
    // mode's defaults.
    screen.setDisplayMode(c.mode == 0 ? 13 : 0);
    screen.setDisplayMode(c.mode);
    EXPECT_EQ(screen.mode().width, c.width) << c.mode;
    EXPECT_EQ(screen.mode().height, c.height) << c.mode;
    EXPECT_EQ(screen.mode().textColumns, c.columns) << c.mode;
    EXPECT_EQ(screen.mode().textRows, c.rows) << c.mode;
    EXPECT_EQ(screen.textColour(), c.textColour) << c.mode;
  }
}

TEST_F(Screen, ASwitchClearsHomesAndLoadsTheStandardPaletteButTheSameModeChangesNothing) {
  screen.setDisplayMode(13);
  screen.setPixel(5, 5, 200);
  screen.setPaletteEntry(200, 63);
  screen.setTextColour(4);
  screen.printText("hello", LineEnd::Yes);
  screen.setDisplayMode(13);  // already shown
  EXPECT_EQ(screen.getPixel(5, 5), 200);
  EXPECT_EQ(screen.paletteEntry(200), 63);
  EXPECT_EQ(screen.textColour(), 4);
  // The printed line end moved the cursor from row 1 to row 2, and the repeated mode call did not
  // send it home.
  EXPECT_EQ(screen.cursorRow(), 2);
  screen.setDisplayMode(12);
  EXPECT_EQ(screen.getPixel(5, 5), 0);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // A palette value packs red + 256 * green + 65536 * blue, each from 0 to 63, so this is full
  // white, 4144959.
  EXPECT_EQ(screen.paletteEntry(15), 63 + 256 * 63 + 65536 * 63);
}

// errorCodeOf gives 0 when nothing is raised. The screen starts in text mode, which has no pixels
// to draw or read.
TEST_F(Screen, OperationsAModeCannotTakeRaiseIllegalFunctionCall) {
  EXPECT_EQ(testing::errorCodeOf([&] { screen.fillBox(0, 0, 1, 1, 1); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setPixel(0, 0, 1); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.getPixel(0, 0); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setDisplayMode(7); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setTextColour(32); }), 5);
  // Text mode takes text colours up to 31, mode 12 only up to 15, mode 13 up to 255.
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setTextColour(31); }), 0);
  screen.setDisplayMode(12);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setTextColour(16); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setPaletteEntry(16, 0); }), 5);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setPaletteEntry(3, 64); }), 5);  // a component above 63
  EXPECT_EQ(testing::errorCodeOf([&] { screen.moveCursor(31, 1); }), 5);
  screen.setDisplayMode(13);
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setTextColour(255); }), 0);
  // A pixel colour above 255 is an error, unlike one merely above the mode's highest, which is
  // drawn as that highest.
  EXPECT_EQ(testing::errorCodeOf([&] { screen.setPixel(0, 0, 256); }), 5);
}

TEST_F(Screen, AnAdapterWithoutGraphicsLacksTheGraphicsModes) {
  ScreenServices plain(presenter, keys, Adapter::TextOnly);
  for (int mode : {13, 12, 11, 2}) EXPECT_EQ(testing::errorCodeOf([&] { plain.setDisplayMode(mode); }), 5) << mode;
  EXPECT_EQ(testing::errorCodeOf([&] { plain.setDisplayMode(0); }), 0);
}

TEST_F(Screen, PixelsAreClippedAndDrawnByTheModesColourRule) {
  struct Case {
    int mode, colour, drawn;
  };
  for (Case c : {Case{13, 0, 0},
                 {13, 255, 255},
                 {12, 15, 15},
                 {12, 16, 15},
                 {12, 255, 15},
                 {11, 0, 0},
                 {11, 1, 1},
                 {11, 200, 1}}) {
    screen.setDisplayMode(c.mode);
    screen.setPixel(10, 10, c.colour);
    EXPECT_EQ(screen.getPixel(10, 10), c.drawn) << c.mode << " " << c.colour;
    // Back to text mode, so that the next case starts on a cleared picture. Three cases in mode 12
    // expect 15 at the same place; without the switch a pixel left by one could hide that the next
    // drew nothing.
    screen.setDisplayMode(0);
  }
  screen.setDisplayMode(13);
  // Drawing outside the picture is ignored without an error, and reading there gives -1, which is
  // no colour number.
  screen.setPixel(320, 0, 5);
  screen.setPixel(-1, 0, 5);
  screen.setPixel(0, 200, 5);
  EXPECT_EQ(screen.getPixel(320, 0), -1);
  EXPECT_EQ(screen.getPixel(0, -1), -1);
  EXPECT_EQ(screen.getPixel(319, 199), 0);
}

// Every colour number 0..255, drawn alone, in a run and as a box, in each
// graphics mode: mode 12 draws numbers above 15 as 15, the two-colour modes
// draw every number but 0 as 1, mode 13 draws each as itself.
TEST_F(Screen, APixelARunAndABoxDrawEveryColourNumberByTheModesRule) {
  struct Case {
    int mode;
    std::function<int(int)> drawn;
  };
  const std::vector<Case> cases = {{13, [](int colour) { return colour; }},
                                   {12, [](int colour) { return colour > 15 ? 15 : colour; }},
                                   {11, [](int colour) { return colour != 0 ? 1 : 0; }},
                                   {2, [](int colour) { return colour != 0 ? 1 : 0; }}};
  // Byte n of the run holds colour n, so a colour's number is also its column. The 256 columns fit
  // the narrowest mode, 320 wide.
  std::vector<std::uint8_t> run(256);
  for (int colour = 0; colour < 256; ++colour)
    run[static_cast<std::size_t>(colour)] = static_cast<std::uint8_t>(colour);
  for (const Case& c : cases) {
    screen.setDisplayMode(c.mode);
    screen.setPixelRun(0, 1, run);
    for (int colour = 0; colour < 256; ++colour) {
      screen.setPixel(colour, 0, colour);
      // Row 0 holds the single pixels, row 1 the run, rows 2 and 3 boxes one column wide. Reading
      // row 3 below shows that the box reaches its second row.
      screen.fillBox(colour, 2, colour, 3, colour);
      const int drawn = c.drawn(colour);
      EXPECT_EQ(screen.getPixel(colour, 0), drawn) << c.mode << " " << colour;
      EXPECT_EQ(screen.getPixel(colour, 1), drawn) << c.mode << " " << colour;
      EXPECT_EQ(screen.getPixel(colour, 3), drawn) << c.mode << " " << colour;
    }
    // The numbers up to the mode's highest are drawn as themselves.
    const int highest = c.drawn(255);
    EXPECT_TRUE(screen.mode().drawsUnchanged(highest)) << c.mode;
    // Mode 13 draws 255 as itself and has no higher number to try. For mode 12 the number tried is
    // 16, for modes 11 and 2 it is 2.
    if (highest < 255) {
      EXPECT_FALSE(screen.mode().drawsUnchanged(highest + 1)) << c.mode;
    }
    screen.setDisplayMode(0);
  }
}

TEST_F(Screen, ABoxIncludesItsCornersAndIsClipped) {
  screen.setDisplayMode(12);
  // Colour 20 is above the 15 of mode 12, so the box comes out in 15.
  screen.fillBox(0, 0, 319, 199, 20);
  EXPECT_EQ(screen.getPixel(319, 199), 15);
  EXPECT_EQ(screen.getPixel(320, 199), 0);
  EXPECT_EQ(screen.getPixel(319, 200), 0);
  // The box reaches past the 640 x 480 picture: only columns 630 to 639 and rows 470 to 479 are
  // filled.
  screen.fillBox(630, 470, 700, 900, 3);
  EXPECT_EQ(screen.getPixel(639, 479), 3);
  EXPECT_EQ(screen.getPixel(629, 479), 0);
}

TEST_F(Screen, LoadingAPaletteLeavesMinusOneEntriesAlone) {
  screen.setDisplayMode(12);
  const std::int32_t before = screen.paletteEntry(1);
  std::array<std::int32_t, 256> table{};
  table.fill(-1);
  table[0] = 5 + 256 * 18 + 65536 * 5;
  table[15] = 63;
  table[16] = 1;  // beyond the 16 colours of the mode: not loaded
  screen.loadPalette(table);
  EXPECT_EQ(screen.paletteEntry(0), 5 + 256 * 18 + 65536 * 5);
  EXPECT_EQ(screen.paletteEntry(1), before);
  EXPECT_EQ(screen.paletteEntry(15), 63);
  EXPECT_EQ(screen.paletteEntry(16), 0);
}

TEST_F(Screen, TextTooLongForTheRestOfTheLineStartsANewOne) {
  screen.setDisplayMode(13);  // 40 columns
  screen.printText(std::string(30, 'a'), LineEnd::No);
  // Only 10 of the 40 columns are left, so the 15 characters move to row 2 as a whole instead of
  // being split.
  screen.printText(std::string(15, 'b'), LineEnd::No);
  EXPECT_EQ(row(1), std::string(30, 'a'));
  EXPECT_EQ(row(2), std::string(15, 'b'));
  // A text longer than a whole line runs on over the next.
  screen.clearScreen();
  screen.printText(std::string(45, 'c'), LineEnd::No);
  EXPECT_EQ(row(1), std::string(40, 'c'));
  EXPECT_EQ(row(2), std::string(5, 'c'));
  // The transcript holds the texts as printed: neither the wrapping in the grid nor the clearing
  // leaves a mark in it.
  EXPECT_EQ(presenter.transcript, std::string(30, 'a') + std::string(15, 'b') + std::string(45, 'c'));
}

TEST_F(Screen, TheTextGridScrollsAtTheBottom) {
  // Once, and so often that the grid's rows have come round more than twice.
  int printed = 0;
  for (int lines : {26, 60, 77}) {
    for (; printed < lines; ++printed) screen.printText("line " + std::to_string(printed + 1), LineEnd::Yes);
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(row(r), "line " + std::to_string(lines - 24 + r)) << lines << " lines";
    EXPECT_EQ(row(25), "") << lines << " lines";
    EXPECT_EQ(screen.cursorRow(), 25);
  }
}

TEST_F(Screen, NumbersPrintWithASignPlaceAndATrailingSpace) {
  screen.printNumber(9);
  screen.printNumber(-9);
  screen.printNumber(61);
  EXPECT_EQ(presenter.transcript, " 9 \n-9 \n 61 \n");
}

TEST_F(Screen, ClearingHomesTheCursorAndBlanksTheScreen) {
  screen.setDisplayMode(13);
  screen.setPixel(1, 1, 9);
  // The cursor and the cells take the row first, pixels the column first.
  screen.moveCursor(5, 7);
  screen.printText("x", LineEnd::No);
  EXPECT_EQ(screen.cell(5, 7).character, 'x');
  screen.clearScreen();
  EXPECT_EQ(screen.getPixel(1, 1), 0);
  EXPECT_EQ(screen.cell(5, 7).character, ' ');
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST_F(Screen, InputLinePrintsThePromptUnchangedAndEchoesTheLine) {
  // The typed \r\n is left out of the answer and shows up in the transcript as a single \n.
  TypedAheadKeys typed = TypedAheadKeys::fromText("yes\r\n");
  ScreenServices console(presenter, typed);
  EXPECT_EQ(console.inputLine("Proceed anyway(Y/N)?"), "yes");
  EXPECT_EQ(presenter.transcript, "Proceed anyway(Y/N)?yes\n");
  EXPECT_EQ(console.cursorRow(), 2);
}

TEST_F(Screen, ARefusedLineIsAnsweredAndAskedAgain) {
  TypedAheadKeys typed = TypedAheadKeys::fromText("1,2\n\n3\n");
  ScreenServices console(presenter, typed);
  // The check returns true for a line to accept; a false answer prints the refusal on a line of
  // its own and asks again.
  const auto noComma = [](std::string_view line) { return line.find(',') == std::string_view::npos; };
  EXPECT_EQ(console.inputLineUntil("? ", "Redo from start", noComma), "");
  EXPECT_EQ(console.inputLineUntil("? ", "Redo from start", noComma), "3");
  EXPECT_EQ(presenter.transcript, "? 1,2\nRedo from start\n? \n? 3\n");
  // The first call uses rows 1 to 3 (refused line, refusal, blank answer) and the second row 4,
  // which leaves the cursor on row 5.
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 1);
}

// One run of questions: the text printed after a refused line, the whole typed input and, if set,
// a function that prepares the screen.
struct AskedAgainCase {
  std::string name;
  int mode;
  std::string refusal;
  std::string typed;
  // What the screen shows before the questions.
  std::function<void(ScreenServices&)> before;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of its raw bytes.
void PrintTo(const AskedAgainCase& c, std::ostream* out) { *out << c.name; }

// Everything the user and the program can see after a run of questions.
struct AskedAgainRun {
  std::vector<std::string> answers;
  std::string transcript;
  std::vector<std::string> events;
  std::string cells;  // character and colour of every cell
  int row = 0;
  int column = 0;
  // Stays empty in a mode without graphics.
  std::vector<std::uint8_t> pixels;
};

// Asks the same question until the typed input runs out, then gathers what can be seen. Lines
// holding a comma are refused.
AskedAgainRun askUntilTheInputEnds(const AskedAgainCase& c, bool oneAtATime) {
  testing::RecordingPresenter presenter;
  TypedAheadKeys typed = TypedAheadKeys::fromText(c.typed);
  testing::OneLineAtATime single(typed);
  // The cast gives both arms the type KeySource, so the reference binds to the chosen source
  // itself.
  ScreenServices screen(presenter, oneAtATime ? static_cast<KeySource&>(single) : typed);
  screen.setDisplayMode(c.mode);
  if (c.before) c.before(screen);
  // Set after the preparation, so cells printed by the questions differ in colour from old text,
  // and the comparison of cells notices leftovers.
  screen.setTextColour(3);
  const auto noComma = [](std::string_view line) { return line.find(',') == std::string_view::npos; };
  AskedAgainRun run;
  // The exception is the loop's only way out, and the call that raises it adds no answer. A
  // NumberedError with another code fails the test.
  try {
    while (true) run.answers.push_back(screen.inputLineUntil("? ", c.refusal, noComma));
  } catch (const NumberedError& error) {
    EXPECT_EQ(error.code(), errorcode::InputPastEndOfFile);
  }
  run.transcript = presenter.transcript;
  // How a text between line ends is cut into pieces is the presenter's own
  // affair: the pieces are joined.
  for (const std::string& event : presenter.events) {
    if (event.starts_with("text ") && !run.events.empty() && run.events.back().starts_with("text ")) {
      // Skips the five characters of the prefix: "text ab" followed by "text c" becomes "text
      // abc".
      run.events.back() += event.substr(5);
    } else {
      run.events.push_back(event);
    }
  }
  for (int r = 1; r <= screen.mode().textRows; ++r) {
    for (int k = 1; k <= screen.mode().textColumns; ++k) {
      run.cells += static_cast<char>(screen.cell(r, k).character);
      run.cells += static_cast<char>(screen.cell(r, k).colour);
    }
  }
  run.row = screen.cursorRow();
  run.column = screen.cursorColumn();
  if (screen.mode().graphics) run.pixels.assign(screen.pixels().begin(), screen.pixels().end());
  return run;
}

std::string repeated(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

class LinesTypedAhead : public ::testing::TestWithParam<AskedAgainCase> {};

// The run through OneLineAtATime is the yardstick: the direct run must match it in answers,
// output, cells, cursor and pixels.
TEST_P(LinesTypedAhead, AreAskedAgainAsOneLineAtATimeWouldBe) {
  const AskedAgainRun bulk = askUntilTheInputEnds(GetParam(), false);
  const AskedAgainRun single = askUntilTheInputEnds(GetParam(), true);
  EXPECT_EQ(bulk.answers, single.answers);
  EXPECT_EQ(bulk.transcript, single.transcript);
  EXPECT_EQ(bulk.events, single.events);
  EXPECT_EQ(bulk.cells, single.cells);
  EXPECT_EQ(bulk.row, single.row);
  EXPECT_EQ(bulk.column, single.column);
  EXPECT_EQ(bulk.pixels, single.pixels);
  // Two runs without an answer would agree on that trivially, so at least one is required.
  EXPECT_FALSE(single.answers.empty());
}

// Rows of old text below the cursor: the first lines print over them.
void oldRowsBelowTheCursor(ScreenServices& screen) {
  for (int row = 1; row <= screen.mode().textRows; ++row) {
    screen.moveCursor(row, 1);
    // 19 times 4 characters make 76, which fits the 80 columns, and no line end follows, so
    // filling the last row does not scroll.
    screen.printText(repeated("old ", 19), LineEnd::No);
  }
  // The questions start in the middle of old text, not at the start of a row.
  screen.moveCursor(3, 7);
}

std::string variedLines() {
  // Line ends of every kind, lines that wrap behind the prompt, one longer
  // than a line may be, blank ones, and a last line without a line end.
  std::string typed;
  const char* const ends[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < 300; ++i) {
    // 37 and 190 share no factor, so the lengths take each value from 0 to 189 once before they
    // repeat.
    typed += std::string(static_cast<std::size_t>(i * 37 % 190), static_cast<char>('a' + i % 26));
    // Every seventh line ends in "x" and is accepted, 43 of the 300; the others end in a comma.
    typed += i % 7 == 3 ? "x" : ",";
    typed += ends[i % 3];
    if (i % 50 == 10) typed += std::string(400, 'L') + ",\n";
  }
  return typed + "the end";
}

// Each refused "," takes two rows, the line and the refusal, so 2000 of them scroll the 25 rows
// many times over. The case in mode 12 starts from a filled picture, so pixels are compared after
// scrolling too. Nine times "Redo " is 45 characters, more than the 40 columns of mode 13.
INSTANTIATE_TEST_SUITE_P(
    Screen, LinesTypedAhead,
    ::testing::Values(
        AskedAgainCase{"ManyRefusedInTextMode", 0, "Redo from start", repeated(",\n", 2000) + "7\n", {}},
        AskedAgainCase{"AFewOverOldRows", 0, "Redo from start", repeated(",\n", 20) + "7\n", oldRowsBelowTheCursor},
        AskedAgainCase{"ManyOverOldRows", 0, "Redo from start", repeated(",\n", 60) + "7\n", oldRowsBelowTheCursor},
        AskedAgainCase{"VariedLines", 0, "Redo from start", variedLines(), oldRowsBelowTheCursor},
        AskedAgainCase{"VariedLinesScrollingThePicture", 12, "Redo from start", variedLines(),
                       [](ScreenServices& screen) { screen.fillBox(0, 0, 639, 479, 9); }},
        AskedAgainCase{"ARefusalWiderThanTheScreen", 13, repeated("Redo ", 9), variedLines(), {}},
        AskedAgainCase{"ARefusalHoldingByteTen", 0, "Redo\nfrom start", variedLines(), {}}),
    [](const ::testing::TestParamInfo<AskedAgainCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tesselor
