/*
 * Checks how a typed command line becomes options. The line is first normalised (leading spaces
 * dropped, ASCII letters made capitals) and then walked: text before the first space is only a
 * name, and after it digits and letters set options until a '-' changes the state. A table of
 * cases drives both steps together, while smaller tests take the name length, the normalising and
 * the joining of program arguments alone. The last test covers the function that lists the
 * characters the walk passes over.
 */
#include "converter/options.h"

#include <gtest/gtest.h>

#include <string>

#include "support/param_names.h"

namespace tesselor {
namespace {

struct WalkCase {
  const char* typed;  // as the user types it, before normalising
  // The first nameLength characters of the normalised line, last space included. "PIC 1 B" gives
  // "PIC 1 ", though its 1 still counts as an option.
  const char* namePart;
  // The last mode digit wins: 0 gives mode 13, 1 gives 12 and 2 gives 11, so "PIC 21" ends at 12.
  // Without a digit it stays 13.
  int displayMode;
  int screenWidth;
  int screenHeight;
  int backwards, scale, noPaletteConversion, greyScale;
  // The state at the end of the line. A '-' leads to UseCoordinateFile and a later space back to
  // OptionList, which is why the 1 in "PIC - 1" is read again.
  OptionState state;
};

// GoogleTest finds this by argument-dependent lookup and prints the typed line instead of the
// struct's bytes.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << '"' << c.typed << '"'; }

class CommandLineWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CommandLineWalk, FillsOptionsAsTheWalkDefines) {
  const WalkCase& c = GetParam();
  const std::string line = normaliseCommandLine(c.typed);
  const Options options = walkCommandLine(line);
  // nameLength counts characters of the normalised line, so the cut is made there; in "  pic s" as
  // typed it would be off by two.
  EXPECT_EQ(line.substr(0, static_cast<std::size_t>(options.nameLength)), c.namePart);
  EXPECT_EQ(options.displayMode, c.displayMode);
  EXPECT_EQ(options.screenWidth, c.screenWidth);
  EXPECT_EQ(options.screenHeight, c.screenHeight);
  EXPECT_EQ(options.backwards, c.backwards);
  EXPECT_EQ(options.scale, c.scale);
  EXPECT_EQ(options.noPaletteConversion, c.noPaletteConversion);
  EXPECT_EQ(options.greyScale, c.greyScale);
  EXPECT_EQ(options.optionState, c.state);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineWalk, ::testing::Values(
    //        typed        name part    mode  w    h   B  S  N  G  state
    WalkCase{"PIC",        "PIC",       13, 320, 200, 0, 0, 0, 0, OptionState::NameText},
    WalkCase{"pic 1b",     "PIC ",      12, 640, 480, 1, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC 21",     "PIC ",      12, 640, 480, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC 10",     "PIC ",      13, 320, 200, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC 2",      "PIC ",      11, 640, 480, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC -1",     "PIC ",      13, 320, 200, 0, 0, 0, 0, OptionState::UseCoordinateFile},
    WalkCase{"PIC 1-",     "PIC ",      12, 640, 480, 0, 0, 0, 0, OptionState::UseCoordinateFile},
    WalkCase{"PIC 1 -",    "PIC 1 ",    12, 640, 480, 0, 0, 0, 0, OptionState::UseCoordinateFile},
    WalkCase{"PIC - 1",    "PIC - ",    12, 640, 480, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC1B",      "PIC1B",     13, 320, 200, 0, 0, 0, 0, OptionState::NameText},
    WalkCase{"PIC XYZ",    "PIC ",      13, 320, 200, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC 1 B",    "PIC 1 ",    12, 640, 480, 1, 0, 0, 0, OptionState::OptionList},
    WalkCase{"PIC SNGB",   "PIC ",      13, 320, 200, 1, 1, 1, 1, OptionState::OptionList},
    WalkCase{"PIC GG",     "PIC ",      13, 320, 200, 0, 0, 0, 1, OptionState::OptionList},
    WalkCase{"  pic s",    "PIC ",      13, 320, 200, 0, 1, 0, 0, OptionState::OptionList},
    WalkCase{"PIC -S",     "PIC ",      13, 320, 200, 0, 0, 0, 0, OptionState::UseCoordinateFile},
    WalkCase{"PIC 1 ",     "PIC 1 ",    12, 640, 480, 0, 0, 0, 0, OptionState::OptionList},
    WalkCase{"B1 2",       "B1 ",       11, 640, 480, 0, 0, 0, 0, OptionState::OptionList}), testing::PrintedName());
// clang-format on

TEST(CommandLineWalk, NameLengthIsThePositionOfTheLastSpace) {
  // The spaces stand at positions 4 and 6, counted from 1, and the last one counts. A line without
  // a space gives its whole length.
  EXPECT_EQ(walkCommandLine("PIC 1 B").nameLength, 6);
  EXPECT_EQ(walkCommandLine("PIC").nameLength, 3);
}

TEST(CommandLine, LeadingSpacesGoAndOnlyAsciiLettersBecomeCapitals) {
  EXPECT_EQ(normaliseCommandLine("   pic.gif 1b"), "PIC.GIF 1B");
  EXPECT_EQ(normaliseCommandLine("\tpic"), "\tPIC");  // only character 32 is a leading blank
  EXPECT_EQ(normaliseCommandLine("caf\xe9 "), "CAF\xe9 ");
  EXPECT_EQ(normaliseCommandLine("    "), "");
}

TEST(CommandLine, ArgumentsAreJoinedBySingleSpaces) {
  const char* argv[] = {"tesselor", "pic", "1", "b"};
  EXPECT_EQ(commandLineFromArguments(4, argv), "PIC 1 B");
  // One argument may hold spaces itself; the joined line is still normalised, so the leading one
  // goes.
  const char* spaced[] = {"tesselor", " pic 1b"};
  EXPECT_EQ(commandLineFromArguments(2, spaced), "PIC 1B");
  const char* none[] = {"tesselor"};
  EXPECT_EQ(commandLineFromArguments(1, none), "");
}

// What the walk passes over, for the warning that names it: in the option
// list, what is no option letter; after '-', everything up to a later space.
TEST(CommandLineWalk, TellsWhatItPassesOver) {
  struct Case {
    const char* line;
    std::string noLetter, afterCoordinateFile;
  };
  // A character passed over twice is listed once, in order of first appearance: "33X3" gives "3X".
  // In "PIC -1B X" the space ends the stretch after '-', so X is judged as an option letter again.
  for (const Case& c :
       {Case{"PIC 3N", "3", ""}, Case{"PIC XYZ", "XYZ", ""}, Case{"PIC 33X3", "3X", ""}, Case{"PIC -1", "", "1"},
        Case{"PIC 1-", "", ""}, Case{"PIC - 1", "", ""}, Case{"PIC -1B X", "X", "1B"}, Case{"PIC1B", "", ""},
        Case{"PIC 1 B", "", ""}, Case{"P.GIF 0\x01", "\x01", ""}}) {
    const PassedOver passed = passedOverLetters(c.line);
    EXPECT_EQ(passed.noLetter, c.noLetter) << c.line;
    EXPECT_EQ(passed.afterCoordinateFile, c.afterCoordinateFile) << c.line;
    EXPECT_EQ(passed.empty(), c.noLetter.empty() && c.afterCoordinateFile.empty()) << c.line;
  }
}

}  // namespace
}  // namespace tesselor
