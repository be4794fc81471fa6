// The terminal frame of a graphics screen, composed from the screen model for
// a window size: which cells hold the picture, the text and the matcher's
// rows. The matcher's screen is drawn as the converter draws it.

#include "screen/terminal/screen_frame.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "converter/colour_comparison.h"
#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"
#include "screen/terminal/terminal_presenter.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// MatcherRig prints these on text rows 1 to 3, and the tests below lean on the wording:
// wholeWordsOnly takes its vocabulary from them, InstructionColour looks for the single capital U,
// and the visible-frame test skips rows by the words Use, colors and ENTER. The longest is 36
// characters, so each fits one 40-column row of mode 13.
const char* const kMatcherLines[] = {"Use the < and > keys until these two", "colors are as close as possible to",
                                     "each other then press ENTER"};

// Answers at once with nothing, so a composed screen can never make a test wait for a keyboard.
class NoKeys : public KeySource {
 public:
  std::string pollKey() override { return ""; }
  void waitForKey() override {}
  std::string readLine(LineEcho&) override { return ""; }
};

// Turns a palette value, with components from 0 to 63 and red in the lowest byte, into the packed
// 8-bit form that frame cells hold, so the two can be compared directly.
std::uint32_t rgbOf(std::int32_t value) {
  const Rgb666 c = Rgb666::fromValue(value);
  return packRgb(c.red8(), c.green8(), c.blue8());
}

struct MatcherRig {
  // The presenter and the keys stand before the screen because members are built in order of
  // declaration and the screen is given references to both.
  testing::RecordingPresenter presenter;
  NoKeys keys;
  ScreenServices screen{presenter, keys};
  // Picture colour `colour` against reference entry `candidate` (from 1),
  // palette entries 0 and 15 as given.
  MatcherRig(int colour, int candidate, std::int32_t background, std::int32_t instructions) {
    // The mode comes first, since a real switch clears the screen and loads the standard palette,
    // which would undo everything below. Mode 13 is needed for text colour 255, which the
    // 16-colour mode refuses.
    screen.setDisplayMode(13);
    std::vector<std::int32_t> palette(256, 0);
    // Entry n becomes red n, green 3n, blue 63 - 2n: entry 6 is (6,18,51) and entry 15 would be
    // (15,45,33). No two of the 16 are equal and no component leaves 0 to 63.
    for (int n = 0; n < 16; ++n) palette[static_cast<std::size_t>(n)] = n + 256 * (3 * n) + 65536 * (63 - 2 * n);
    // Set after the loop, which has just filled both entries with its own values.
    palette[0] = background;
    palette[15] = instructions;
    screen.loadPalette(palette);
    screen.clearScreen();
    screen.setTextColour(15);
    for (const char* line : kMatcherLines) screen.printText(line, LineEnd::Yes);
    screen.setTextColour(colour);
    // Three ended lines have left the cursor on row 4, so the picture colour's eight cells lie
    // there and the candidate's go on row 5.
    screen.printText(std::string(8, '\xdb'), LineEnd::Yes);
    // Candidates count from 1 and the table from 0, so candidate 3 reads element 2; a candidate of
    // 0 is not allowed. Entry 255 keeps the candidate apart from the picture's 16 colours.
    screen.setPaletteEntry(255, kReferencePalette[static_cast<std::size_t>(candidate - 1)].paletteValue());
    screen.setTextColour(255);
    screen.moveCursor(5, 1);
    screen.printText(std::string(8, '\xdb'), LineEnd::Yes);
  }
};

// Joins the glyphs of one row from left to right. A glyph may take more than one byte, so a
// position in the result is not a column number; callers only search it for words.
std::string rowText(const CellFrame& frame, int row) {
  std::string text;
  for (int column = 0; column < frame.columns(); ++column) appendCodePoint(text, frame.at(column, row).glyph);
  return text;
}

// The bounding box of the cells whose background is `colour`.
struct Box {
  // The limits start beyond any cell on the opposite side, so the first match sets all four.
  // Without a match cells stays 0 and the width is meaningless, which is why the tests check cells
  // first.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, cells = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
// Looks at backgrounds only, not at glyphs drawn in the colour. Counting the cells beside the
// limits shows whether the box is solid: cells equals width times height only when no cell inside
// it has another background.
Box boxOf(const CellFrame& frame, std::uint32_t colour) {
  Box box;
  for (int row = 0; row < frame.rows(); ++row) {
    for (int column = 0; column < frame.columns(); ++column) {
      if (frame.at(column, row).background != colour) continue;
      box.left = std::min(box.left, column);
      box.right = std::max(box.right, column);
      box.top = std::min(box.top, row);
      box.bottom = std::max(box.bottom, row);
      ++box.cells;
    }
  }
  return box;
}

// Where the thin frame around a swatch (the cells of `box`) is not closed:
// its corners must be the box-drawing corners that join its sides (light
// down and right, down and left, up and right, up and left), its sides the
// light lines, its inside blank. Empty when all is well.
std::string frameFault(const CellFrame& frame, const Box& box) {
  for (int row = box.top; row <= box.bottom; ++row) {
    for (int column = box.left; column <= box.right; ++column) {
      const bool top = row == box.top, bottom = row == box.bottom;
      const bool left = column == box.left, right = column == box.right;
      char32_t wanted = U' ';
      if ((top || bottom) && (left || right)) {
        wanted = top ? (left ? U'\u250C' : U'\u2510') : (left ? U'\u2514' : U'\u2518');
      } else if (top || bottom) {
        wanted = U'\u2500';
      } else if (left || right) {
        wanted = U'\u2502';
      }
      if (frame.at(column, row).glyph != wanted) {
        std::string glyph;
        appendCodePoint(glyph, frame.at(column, row).glyph);
        return "cell " + std::to_string(column - box.left) + "," + std::to_string(row - box.top) + " shows " + glyph;
      }
    }
  }
  return {};
}

// Areas are half open, so neighbours do not overlap: one with left 0 and 10 columns and another
// with left 10 fail the test 10 < 0 + 10. An empty area overlaps nothing.
bool overlaps(const FrameArea& a, const FrameArea& b) {
  return !a.empty() && !b.empty() && a.left < b.left + b.columns && b.left < a.left + a.columns &&
         a.top < b.top + b.rows && b.top < a.top + a.rows;
}

struct WindowCase {
  const char* name;
  int columns, rows;
};
// GoogleTest finds this by argument-dependent lookup and shows the name in its messages in place
// of the object's bytes.
void PrintTo(const WindowCase& value, std::ostream* out) { *out << value.name; }

// The 40-column cases are just as wide as mode 13's text, the 12-row case leaves little height for
// text, strips and status, and the last of all would need 900 million cells if the frame were not
// bounded.
const WindowCase kWindows[] = {
    {"Classic80x24", 80, 24}, {"Narrow40x50", 40, 50},
    {"Small40x12", 40, 12},   {"Wide120x40", 120, 40},
    {"Tall60x100", 60, 100},  {"Huge10000x3000", 10000, 3000},
    {"Short200x14", 200, 14}, {"Enormous30000x30000", 30000, 30000},
};

class MatcherFrame : public ::testing::TestWithParam<WindowCase> {};

TEST_P(MatcherFrame, ShowsEveryLineWholeAndBothRowsAtOneSizeApartFromThePicture) {
  // Picture colour 6 against reference entry 3; a dark background, white text.
  MatcherRig rig(6, 3, 0x000008, 0x3F3F3F);
  const TerminalSize window{GetParam().columns, GetParam().rows, 0, 0};
  ScreenFrameComposer composer;
  CellFrame frame;
  const std::vector<std::string> status{"status line"};
  // Composed without a comparison, unlike the ComparisonFrame tests, so the matcher's own text and
  // strips are what gets drawn.
  composer.compose(rig.screen, window, ColourDepth::TrueColour, status, true, frame);

  // 10000 x 3000 and 30000 x 30000 both come out as 1000 x 500, while 80 x 24 keeps its size.
  EXPECT_EQ(frame.columns(), std::min(window.columns, 1000)) << "the frame is bounded";
  EXPECT_EQ(frame.rows(), std::min(window.rows, 500));
  // Every line whole, each on a row of its own, in order.
  int lastRow = -1;
  for (const char* line : kMatcherLines) {
    int found = -1;
    // The search is for the whole line within one row, so a line broken over two rows counts as
    // not found. As found must be greater than lastRow, two lines sharing a row fail as well.
    for (int row = 0; row < frame.rows() && found < 0; ++row) {
      if (rowText(frame, row).find(line) != std::string::npos) found = row;
    }
    ASSERT_GE(found, 0) << "missing: " << line;
    EXPECT_GT(found, lastRow) << line;
    lastRow = found;
  }
  // Both rows, the same size, below the lines, neither over the other.
  const Box picture = boxOf(frame, rgbOf(rig.screen.paletteEntry(6)));
  const Box candidate = boxOf(frame, rgbOf(kReferencePalette[2].paletteValue()));
  ASSERT_GT(picture.cells, 0);
  ASSERT_GT(candidate.cells, 0);
  EXPECT_EQ(picture.width(), candidate.width());
  EXPECT_EQ(picture.height(), candidate.height());
  EXPECT_EQ(picture.cells, picture.width() * picture.height()) << "a whole strip";
  EXPECT_EQ(candidate.cells, candidate.width() * candidate.height());
  EXPECT_GT(picture.top, lastRow);
  EXPECT_GT(candidate.top, picture.bottom) << "the candidate below the picture colour";
  EXPECT_GE(picture.width(), 8) << "a block at least a cell wide";
  // The panel never covers the picture, and the status line is there.
  const FrameLayout& layout = composer.layout();
  EXPECT_FALSE(overlaps(layout.panel, layout.picture));
  EXPECT_NE(rowText(frame, frame.rows() - 1).find("status line"), std::string::npos);
}

// The lambda's result becomes part of the test's name, so the names in the table must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Windows, MatcherFrame, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& window) { return window.param.name; });

TEST(MatcherFrameColours, ARowInTheBackgroundsColourHasAVisibleFrame) {
  // Picture colour 0 is the background itself.
  MatcherRig rig(0, 2, 0x000008, 0x3F3F3F);
  ScreenFrameComposer composer;
  CellFrame frame;
  composer.compose(rig.screen, TerminalSize{80, 24, 0, 0}, ColourDepth::TrueColour, {}, true, frame);
  const std::uint32_t background = rgbOf(0x000008);
  // Below the text: cells drawn in a colour other than the background's on
  // the background (the frame), in the first strip's rows.
  const Box candidate = boxOf(frame, rgbOf(kReferencePalette[1].paletteValue()));
  int framed = 0;
  for (int row = 0; row < candidate.top; ++row) {
    for (int column = 0; column < frame.columns(); ++column) {
      const FrameCell& cell = frame.at(column, row);
      // Text is also drawn in another colour on the background, so rows holding a word from each
      // of the three lines are left out. If the wording of kMatcherLines changes, these words must
      // follow, or letters would be counted as frame.
      if (cell.background == background && cell.glyph != U' ' && cell.foreground != background &&
          rowText(frame, row).find("ENTER") == std::string::npos &&
          rowText(frame, row).find("Use") == std::string::npos &&
          rowText(frame, row).find("colors") == std::string::npos)
        ++framed;
    }
  }
  // Sixteen cells are one edge above and one below a strip eight cells wide.
  EXPECT_GE(framed, 2 * 8) << "the row's frame shows on the background";
}

// WCAG 2's contrast ratio, from its definition.
double contrast(std::uint32_t a, std::uint32_t b) {
  const auto luminance = [](std::uint32_t rgb) {
    const auto channel = [](std::uint32_t c) {
      const double v = c / 255.0;
      // Dark levels follow a straight line and the rest a power curve: level 10 is 0.0392 and
      // still on the line, level 11 is 0.0431 and on the curve.
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((rgb >> 16) & 255) + 0.7152 * channel((rgb >> 8) & 255) + 0.0722 * channel(rgb & 255);
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The linear components come from a table worked out at compile time: every
// level of each channel against black and against white, as the formula with
// pow at run time gives it.
TEST(ContrastRatio, EveryLevelOfEachChannelMatchesTheFormula) {
  for (std::uint32_t level = 0; level < 256; ++level) {
    // The shifts put the level into blue, green and red in turn. Each colour is the first argument
    // against black and the second against white, so both argument positions are covered.
    for (const int shift : {0, 8, 16}) {
      const std::uint32_t colour = level << shift;
      EXPECT_DOUBLE_EQ(contrastRatio(colour, 0x000000), contrast(colour, 0x000000)) << std::hex << colour;
      EXPECT_DOUBLE_EQ(contrastRatio(0xFFFFFF, colour), contrast(0xFFFFFF, colour)) << std::hex << colour;
    }
  }
}

struct ContrastCase {
  const char* name;
  std::int32_t background, instructions;
  // Whether the instructions are drawn in the colour the program set, or in another one because
  // that colour is too close to the background.
  bool keepsItsColour;
};
void PrintTo(const ContrastCase& value, std::ostream* out) { *out << value.name; }

class InstructionColour : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(InstructionColour, IsReadableOnTheBackground) {
  MatcherRig rig(6, 3, GetParam().background, GetParam().instructions);
  ScreenFrameComposer composer;
  CellFrame frame;
  composer.compose(rig.screen, TerminalSize{80, 24, 0, 0}, ColourDepth::TrueColour, {}, true, frame);
  bool found = false;
  for (int row = 0; row < frame.rows() && !found; ++row) {
    for (int column = 0; column < frame.columns(); ++column) {
      const FrameCell& cell = frame.at(column, row);
      // The U of the first line's Use is the only capital U in the text and the status is empty,
      // so the first hit is a cell of the instructions.
      if (cell.glyph != U'U') continue;
      EXPECT_EQ(cell.background, rgbOf(GetParam().background)) << "the screen's background";
      EXPECT_GE(contrast(cell.foreground, cell.background), 3.0);
      // Works in both directions: a readable colour must not be touched, and an unreadable one
      // must really be replaced.
      EXPECT_EQ(cell.foreground == rgbOf(GetParam().instructions), GetParam().keepsItsColour);
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found);
  // The model keeps the colour the program set.
  EXPECT_EQ(rig.screen.paletteEntry(15), GetParam().instructions);
}

// White on black has a ratio of 21 and is kept. Blue 32 of 63 on black has about 1.3, equal
// colours have 1 and yellow on white about 1.07, all below the 3.0 that the test asks for.
INSTANTIATE_TEST_SUITE_P(Palettes, InstructionColour,
                         ::testing::Values(ContrastCase{"WhiteOnBlackKept", 0x000000, 0x3F3F3F, true},
                                           ContrastCase{"DarkBlueOnBlackMadeReadable", 0x000000, 0x200000, false},
                                           ContrastCase{"EqualColoursMadeReadable", 0x202020, 0x202020, false},
                                           ContrastCase{"YellowOnWhiteMadeReadable", 0x3F3F3F, 0x003F3F, false}),
                         [](const ::testing::TestParamInfo<ContrastCase>& colours) { return colours.param.name; });

TEST(Xterm256, DifferentColoursStayDifferentWhereTheNearestWouldMergeThem) {
  // The background, then the 16 reference entries a candidate can take.
  std::vector<std::uint32_t> colours{0x000000};
  for (const ReferenceColour& entry : kReferencePalette) colours.push_back(rgbOf(entry.paletteValue()));
  // Entries 2 and 4 share their nearest xterm colour.
  ASSERT_EQ(nearestXtermColour(colours[2]), nearestXtermColour(colours[4]));
  const std::vector<int> indices = distinctXtermColours(colours);
  ASSERT_EQ(indices.size(), colours.size());
  // Compares each pair once, 136 pairs for the 17 colours. Equal colours have to share an index,
  // so the indices cannot simply be required to be all different.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      if (colours[i] == colours[k]) {
        EXPECT_EQ(indices[i], indices[k]) << "equal colours, equal index";
      } else {
        EXPECT_NE(indices[i], indices[k]) << "colours " << k << " and " << i;
      }
    }
  }
  // The order of the list matters: the background stands first, so it is the one that keeps its
  // nearest colour when others clash with it.
  EXPECT_EQ(indices[0], nearestXtermColour(colours[0])) << "the first colour takes its nearest";
}

// A pseudo-terminal of a given size, only to be asked its size.
class SizedTerminal {
 public:
  SizedTerminal(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // On failure both descriptors become -1, so the destructor closes nothing and fd() returns -1,
    // which the test checks before using it.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) master_ = slave_ = -1;
  }
  ~SizedTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  // The descriptor still belongs to this object and is closed with it, so it must not be closed or
  // kept by the caller.
  int fd() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
};

// Splits each status line at its bars and puts the fields of all lines into one list. An empty
// line yields one empty field, which matches no note and so fails the check for whole fields.
std::vector<std::string> fieldsOf(const std::vector<std::string>& lines) {
  std::vector<std::string> fields;
  for (const std::string& line : lines) {
    std::size_t start = 0;
    while (true) {
      const std::size_t bar = line.find(" | ", start);
      // On the last field bar is npos and the count becomes very large; substr cuts it to the rest
      // of the line. For "a | b" the first round takes "a" and moves start to 4, the second takes
      // "b".
      fields.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
  }
  return fields;
}

TEST(MatcherStatus, SaysHowToLeaveAndKeepsEveryFieldWholeAtEverySize) {
  MatcherRig rig(6, 4, 0x000008, 0x3F3F3F);
  const SwatchPair comparison = colourMatchComparison(rig.screen, 6, 16, 4, 255);
  // The last field names the terminal's colour depth.
  const std::vector<std::string> notes{"< > change", "ENTER takes it", "Ctrl-C quits", "nearest: reference entry ",
                                       "no colours: compare the components"};
  struct Size {
    int columns, rows;
    std::size_t fields;  // the fields that find room, the first ones
  };
  // "< > change | ENTER takes it | Ctrl-C quits" is 42 columns; the nearest
  // entry's field 27 more with its bar; at 30 x 8 one line only.
  for (const Size size : {Size{120, 40, 4}, Size{80, 24, 4}, Size{40, 20, 4}, Size{30, 8, 2}, Size{12, 8, 1}}) {
    SizedTerminal terminal(size.columns, size.rows);
    ASSERT_GE(terminal.fd(), 0);
    TerminalPresenter presenter(terminal.fd(), TerminalCapabilities{ColourDepth::None, PixelProtocol::None});
    presenter.coloursCompared(rig.screen, comparison);
    const std::vector<std::string> lines = presenter.statusLines(rig.screen);
    const std::string where = std::to_string(size.columns) + " x " + std::to_string(size.rows);
    EXPECT_LE(lines.size(), size.rows < 12 ? 1u : 3u) << where;
    for (const std::string& line : lines) EXPECT_LE(line.size(), static_cast<std::size_t>(size.columns)) << where;
    const std::vector<std::string> fields = fieldsOf(lines);
    std::size_t whole = 0;
    for (const std::string& field : fields) {
      for (const std::string& note : notes) {
        if (field == note || (note.back() == ' ' && field.starts_with(note))) ++whole;
      }
    }
    EXPECT_EQ(whole, fields.size()) << where << ": every field whole";
    if (size.columns >= 42) {
      EXPECT_NE((lines.empty() ? std::string() : lines.front()).find("Ctrl-C quits"), std::string::npos) << where;
    }
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find(std::to_string(5 + 256 * 28 + 65536 * 5)), std::string::npos) << "no packed value";
    }
    EXPECT_GE(fields.size(), std::min<std::size_t>(size.fields, notes.size())) << where;
  }
}

TEST(MatcherComparison, LabelsNameBothColoursInTheMatchersWords) {
  MatcherRig rig(6, 4, 0x000008, 0x3F3F3F);
  const SwatchPair comparison = colourMatchComparison(rig.screen, 6, 16, 4, 255);
  EXPECT_EQ(comparison.shown, 6);
  EXPECT_EQ(comparison.proposed, 255);
  // Picture colour 6 (from 0) is (6, 18, 51); reference entry 4 is
  // (5, 28, 5), colour value 3 in the icon files.
  ASSERT_FALSE(comparison.shownLabels.empty());
  ASSERT_FALSE(comparison.proposedLabels.empty());
  EXPECT_EQ(comparison.shownLabels.front(), "picture colour 7 of 16 (6,18,51)");
  EXPECT_EQ(comparison.proposedLabels.front(), "proposed: reference entry 4, colour value 3 (5,28,5)");
  for (const auto* labels : {&comparison.shownLabels, &comparison.proposedLabels}) {
    for (std::size_t i = 1; i < labels->size(); ++i) EXPECT_LT((*labels)[i].size(), (*labels)[i - 1].size());
  }
  EXPECT_EQ(comparison.choices.size(), 16u);
}

// Every word of the matcher's lines, for telling whether a row holds whole
// words only.
bool wholeWordsOnly(std::string row) {
  // The spaces round the list let its first and last words match too. Searching for a word with a
  // space on both sides rejects pieces: "col" is not found although "colors" is there.
  static const std::string words =
      std::string(" ") + kMatcherLines[0] + " " + kMatcherLines[1] + " " + kMatcherLines[2] + " ";
  // On a blank row the position is npos and the erase empties the string; the loop then does not
  // run and the row passes.
  row.erase(0, row.find_first_not_of(' '));
  row.erase(row.find_last_not_of(' ') + 1);
  std::size_t start = 0;
  while (start < row.size()) {
    const std::size_t space = row.find(' ', start);
    const std::string word = row.substr(start, space - start);
    // Two spaces in a row give an empty word, which is skipped.
    if (!word.empty() && words.find(" " + word + " ") == std::string::npos) return false;
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return true;
}

class ComparisonFrame : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ComparisonFrame, ShowsTwoLabelledSwatchesThatGrowWithTheWindow) {
  // Picture colour 6 against reference entry 3; a dark background.
  MatcherRig rig(6, 3, 0x000008, 0x3F3F3F);
  const SwatchPair comparison = colourMatchComparison(rig.screen, 6, 16, 3, 255);
  const TerminalSize window{GetParam().columns, GetParam().rows, 0, 0};
  ScreenFrameComposer composer;
  CellFrame frame;
  const std::vector<std::string> status{"status line"};
  composer.compose(rig.screen, window, ColourDepth::TrueColour, status, true, frame, &comparison);
  const Box shown = boxOf(frame, rgbOf(rig.screen.paletteEntry(6)));
  const Box proposed = boxOf(frame, rgbOf(kReferencePalette[2].paletteValue()));
  ASSERT_GT(shown.cells, 0);
  ASSERT_GT(proposed.cells, 0);
  EXPECT_EQ(shown.cells, shown.width() * shown.height()) << "a whole swatch";
  EXPECT_EQ(proposed.cells, proposed.width() * proposed.height());
  EXPECT_EQ(shown.width(), proposed.width());
  EXPECT_EQ(shown.height(), proposed.height());
  EXPECT_TRUE(shown.right < proposed.left || shown.bottom < proposed.top) << "apart, the picture's colour first";
  // Each framed all round, its corners closed.
  for (const Box& box : {shown, proposed}) {
    if (box.height() >= 2) {
      EXPECT_EQ(frameFault(frame, box), "");
    }
  }
  EXPECT_GE(shown.width(), 4);
  const int cells = frame.columns() * frame.rows();
  if (window.columns >= 80 && window.rows >= 24) {
    EXPECT_GE(25 * shown.cells, cells) << "each at least 4 % of the window";
    EXPECT_GE(shown.height(), 4);
  }
  // Each labelled on the row above it.
  const auto labelAbove = [&](const Box& box) {
    std::string text;
    for (int column = box.left; column <= box.right; ++column)
      appendCodePoint(text, frame.at(column, box.top - 1).glyph);
    return text;
  };
  ASSERT_GT(shown.top, 0);
  // The components always (a user without colours matches by them), the
  // words where the swatch is wide enough for them.
  EXPECT_NE(labelAbove(shown).find("(6,18,51)"), std::string::npos) << labelAbove(shown);
  EXPECT_NE(labelAbove(proposed).find("(5,42,5)"), std::string::npos) << labelAbove(proposed);
  if (shown.width() >= static_cast<int>(std::string("7 of 16 (6,18,51)").size())) {
    EXPECT_NE(labelAbove(shown).find("7 of 16"), std::string::npos) << labelAbove(shown);
    EXPECT_NE(labelAbove(proposed).find("entry 3"), std::string::npos) << labelAbove(proposed);
  }
  // The text above, in whole words; the status at the bottom.
  for (int row = 0; row < shown.top - 1; ++row) EXPECT_TRUE(wholeWordsOnly(rowText(frame, row))) << rowText(frame, row);
  EXPECT_NE(rowText(frame, frame.rows() - 1).find("status line"), std::string::npos);
}

// At 30 and 16 columns the 36-character line cannot stay on one row, which is where the check for
// whole words matters.
const WindowCase kComparisonWindows[] = {
    {"Tiny30x8", 30, 8},     {"Small40x12", 40, 12},   {"Classic80x24", 80, 24},        {"Large200x60", 200, 60},
    {"Narrow16x20", 16, 20}, {"Short200x10", 200, 10}, {"Huge10000x3000", 10000, 3000},
};
INSTANTIATE_TEST_SUITE_P(Windows, ComparisonFrame, ::testing::ValuesIn(kComparisonWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& window) { return window.param.name; });

TEST(ComparisonFrame, WithoutColoursTheTwoSwatchesHaveTheirOwnPatterns) {
  MatcherRig rig(6, 3, 0x000008, 0x3F3F3F);
  const SwatchPair comparison = colourMatchComparison(rig.screen, 6, 16, 3, 255);
  ScreenFrameComposer composer;
  CellFrame frame;
  composer.compose(rig.screen, TerminalSize{80, 24, 0, 0}, ColourDepth::None, {}, true, frame, &comparison);
  const FrameLayout& layout = composer.layout();
  ASSERT_FALSE(layout.shownSwatch.empty());
  ASSERT_FALSE(overlaps(layout.shownSwatch, layout.proposedSwatch));
  const auto glyphsOf = [&](const FrameArea& area) {
    std::u32string glyphs;
    for (int row = area.top; row < area.top + area.rows; ++row) {
      for (int column = area.left; column < area.left + area.columns; ++column) {
        const char32_t glyph = frame.at(column, row).glyph;
        if (glyphs.find(glyph) == std::u32string::npos) glyphs += glyph;
      }
    }
    return glyphs;
  };
  EXPECT_EQ(glyphsOf(layout.shownSwatch), U"\u2588");
  EXPECT_EQ(glyphsOf(layout.proposedSwatch), U"\u2592");
}

}  // namespace
}  // namespace tesselor
