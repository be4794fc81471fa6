// The terminal presenter writing to a pseudo-terminal, its output replayed on
// a small model of a terminal (cursor moves, colours, clearing, UTF-8), so
// that the tests look at what the user would see.

#include "screen/terminal/terminal_presenter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "converter/colour_comparison.h"
#include "converter/reference_palette.h"
#include "screen/display_modes.h"
#include "screen/perceptual_colour.h"
#include "screen/rgb_image.h"
#include "screen/screen_services.h"
#include "screen/standard_palettes.h"
#include "screen/terminal/cell_frame.h"
#include "screen/terminal/chafa_picture.h"
#include "screen/terminal/line_editor.h"
#include "screen/typed_ahead_keys.h"
#include "support/sgr_codes.h"
#include "support/utf8.h"

namespace tesselor {
namespace {

constexpr int kColumns = 120;
constexpr int kRows = 40;

// What a cell of the modelled terminal shows. Colours are kept as the escape
// parameters that set them ("38;2;255;0;0", "48;5;196"), empty for default.
struct ShownCell {
  char32_t glyph = U' ';
  std::string foreground;
  std::string background;
};

// Replays escapes: CUP, CUU, CHA, EL, ED 2, SGR, private modes, DCS
// (skipped), UTF-8.
class TerminalModel {
 public:
  TerminalModel() { clear(); }
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }
  const ShownCell& at(int column, int row) const {
    return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(kColumns) +
                  static_cast<std::size_t>(column)];
  }
  std::string rowText(int row) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column) appendCodePoint(text, at(column, row).glyph);
    return text;
  }
  bool alternateScreen = false;
  bool cursorHidden = false;
  bool sawPixels = false;

 private:
  void clear() { cells_.assign(static_cast<std::size_t>(kColumns) * static_cast<std::size_t>(kRows), ShownCell{}); }
  std::size_t step(const std::string& b, std::size_t i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1b && i + 1 < b.size() && b[i + 1] == '[') return csi(b, i + 2);
    if (c == 0x1b && i + 1 < b.size() && b[i + 1] == 'P') {  // DCS (sixels) up to ST
      sawPixels = true;
      std::size_t end = b.find("\x1b\\", i);
      return end == std::string::npos ? b.size() : end + 2;
    }
    if (c == 0x1b && i + 1 < b.size() && b[i + 1] == '_') {  // APC (kitty) up to ST
      sawPixels = true;
      std::size_t end = b.find("\x1b\\", i);
      return end == std::string::npos ? b.size() : end + 2;
    }
    if (c == '\r') {
      column_ = 0;
      return i + 1;
    }
    if (c == '\n') {
      if (row_ < kRows - 1) ++row_;
      return i + 1;
    }
    if (c == '\a' || c == 0x1b) return i + 1;
    if (c == '\b') {
      if (column_ > 0) --column_;
      return i + 1;
    }
    // UTF-8
    const auto [point, length] = testing::utf8At(b, i);
    if (column_ >= kColumns) {
      column_ = 0;
      if (row_ < kRows - 1) ++row_;
    }
    ShownCell& cell =
        cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(kColumns) + static_cast<std::size_t>(column_)];
    cell = ShownCell{point, foreground_, background_};
    ++column_;
    return i + length;
  }
  std::size_t csi(const std::string& b, std::size_t i) {
    std::size_t end = i;
    while (end < b.size() && (b[end] < 0x40 || b[end] > 0x7E)) ++end;
    const std::string parameters = b.substr(i, end - i);
    const char final = end < b.size() ? b[end] : '?';
    if (final == 'H') {
      int row = 1, column = 1;
      std::sscanf(parameters.c_str(), "%d;%d", &row, &column);
      row_ = row - 1;
      column_ = column - 1;
    } else if (final == 'A') {
      row_ = std::max(0, row_ - (parameters.empty() ? 1 : std::stoi(parameters)));
    } else if (final == 'G') {
      column_ = std::clamp((parameters.empty() ? 1 : std::stoi(parameters)) - 1, 0, kColumns - 1);
    } else if (final == 'K') {
      for (int column = column_; column < kColumns; ++column) {
        cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(kColumns) + static_cast<std::size_t>(column)] =
            ShownCell{U' ', "", background_};
      }
    } else if (final == 'J' && parameters == "2") {
      for (ShownCell& cell : cells_) cell = ShownCell{U' ', "", background_};
    } else if (final == 'm') {
      sgr(parameters);
    } else if (parameters == "?1049" && (final == 'h' || final == 'l')) {
      alternateScreen = final == 'h';
    } else if (parameters == "?25" && (final == 'h' || final == 'l')) {
      cursorHidden = final == 'l';
    }
    return end + 1;
  }
  void sgr(const std::string& parameters) {
    sgrSeen.push_back(parameters);
    if (parameters.empty() || parameters == "0") {
      foreground_.clear();
      background_.clear();
    } else if (parameters.rfind("38;", 0) == 0 || (parameters.size() == 2 && parameters[0] == '3') ||
               (parameters.size() == 2 && parameters[0] == '9')) {
      foreground_ = parameters;
    } else if (parameters.rfind("48;", 0) == 0 || (parameters.size() == 2 && parameters[0] == '4') ||
               (parameters.size() == 3 && parameters.rfind("10", 0) == 0)) {
      background_ = parameters;
    } else {
      unknownSgr.push_back(parameters);
    }
  }

 public:
  std::vector<std::string> unknownSgr;
  std::vector<std::string> sgrSeen;

 private:
  std::vector<ShownCell> cells_;
  int row_ = 0, column_ = 0;
  std::string foreground_, background_;
};

// A pseudo-terminal of 120 x 40 cells: the presenter writes to its slave
// side; a thread collects what comes out of the master side.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd descriptor{master_, POLLIN, 0};
        if (poll(&descriptor, 1, 20) <= 0) continue;
        char buffer[65536];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~PseudoTerminal() {
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  int fd() const { return slave_; }
  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Everything written since the last call, once the pty has passed it on.
  std::string take() {
    tcdrain(slave_);
    std::string last;
    // Wait until nothing more arrives for a moment.
    for (int quiet = 0; quiet < 3;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard<std::mutex> lock(mutex_);
      if (received_.size() == last.size())
        ++quiet;
      else
        quiet = 0;
      last = received_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(received_);
    return out;
  }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string received_;
};

std::string trueColour(std::int32_t paletteValue, bool background) {
  const Rgb666 c = Rgb666::fromValue(paletteValue);
  return std::string(background ? "48;2;" : "38;2;") + std::to_string(c.red8()) + ';' + std::to_string(c.green8()) +
         ';' + std::to_string(c.blue8());
}

constexpr std::string_view kBlocks = "\xdb\xdb\xdb\xdb\xdb\xdb\xdb\xdb";

// One screen of the colour matcher for picture colour `colour`, with the
// candidate `candidate` (a reference entry, 1 to 16), as the matcher draws it.
void drawMatcherScreen(ScreenServices& screen, int colour, int candidate) {
  screen.clearScreen();
  screen.setTextColour(15);
  screen.printText("Use the < and > keys until these two", LineEnd::Yes);
  screen.printText("colors are as close as possible to ", LineEnd::Yes);
  screen.printText("each other then press ENTER", LineEnd::Yes);
  screen.setTextColour(colour);
  screen.printText(kBlocks, LineEnd::Yes);
  screen.setPaletteEntry(255, kReferencePalette[static_cast<std::size_t>(candidate - 1)].paletteValue());
  screen.setTextColour(255);
  screen.moveCursor(5, 1);
  screen.printText(kBlocks, LineEnd::Yes);
}

// The picture palette of a small picture: colour n is (n, 2n, 63 - n) for
// the first 16 colours, and 15 is white so the lines can be read.
std::vector<std::int32_t> picturePalette() {
  std::vector<std::int32_t> palette(256, 0);
  for (int n = 0; n < 16; ++n) palette[static_cast<std::size_t>(n)] = n + 256 * (2 * n) + 65536 * (63 - n);
  palette[15] = 63 + 256 * 63 + 65536 * 63;
  return palette;
}

// A keyboard on which no key is ever pressed; waiting returns at once.
class IdleKeys : public KeySource {
 public:
  std::string pollKey() override { return ""; }
  void waitForKey() override {}
  std::string readLine(LineEcho&) override { return ""; }
};

struct Rig {
  explicit Rig(TerminalCapabilities capabilities) : presenter(terminal.fd(), capabilities), screen(presenter, keys) {}
  PseudoTerminal terminal;
  TerminalPresenter presenter;
  IdleKeys keys;
  ScreenServices screen;
  TerminalModel shown;
  std::string update() {
    std::string bytes = terminal.take();
    shown.feed(bytes);
    return bytes;
  }
};

// Cells of the model whose background is exactly `background`.
int countBackground(const TerminalModel& model, const std::string& background, int* firstRow = nullptr) {
  int count = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (model.at(column, row).background == background) {
        if (count == 0 && firstRow) *firstRow = row;
        ++count;
      }
    }
  }
  return count;
}

TEST(TerminalPresenter, MatcherRowsShowLargeInTheirTruePaletteColoursUnderReadableLines) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(13);
  const auto palette = picturePalette();
  rig.screen.loadPalette(palette);
  drawMatcherScreen(rig.screen, 6, 2);
  rig.screen.waitForKey();  // a wait shows the frame
  rig.update();

  int pictureRow = -1, candidateRow = -1;
  const int pictureCells = countBackground(rig.shown, trueColour(palette[6], true), &pictureRow);
  const int candidateCells =
      countBackground(rig.shown, trueColour(kReferencePalette[1].paletteValue(), true), &candidateRow);
  // In the text panel each block is two cells wide and the strips at least
  // two rows high.
  EXPECT_GE(pictureCells, 8 * 2 * 2) << "the picture colour's row is at least two cells per block";
  EXPECT_GE(candidateCells, 8 * 2 * 2);
  EXPECT_LT(pictureRow, candidateRow) << "picture colour above the candidate";

  // The three lines read as they were printed, in colour 15's palette colour.
  std::vector<std::string> lines;
  for (int row = 0; row < pictureRow; ++row) {
    std::string text = rig.shown.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    if (!text.empty()) lines.push_back(text);
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Use the < and > keys until these two");
  EXPECT_EQ(lines[1], "colors are as close as possible to");
  EXPECT_EQ(lines[2], "each other then press ENTER");
  bool foundU = false;
  for (int row = 0; row < pictureRow && !foundU; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (rig.shown.at(column, row).glyph == U'U') {
        EXPECT_EQ(rig.shown.at(column, row).foreground, trueColour(palette[15], false));
        EXPECT_EQ(rig.shown.at(column, row).background, trueColour(palette[0], true));
        foundU = true;
        break;
      }
    }
  }
  EXPECT_TRUE(foundU);
  EXPECT_TRUE(rig.shown.alternateScreen);
  EXPECT_TRUE(rig.shown.cursorHidden);
  EXPECT_TRUE(rig.shown.unknownSgr.empty());
}

TEST(TerminalPresenter, ACandidateChangeRedrawsOnlyItsRowAndAnUnchangedScreenSendsNothing) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 3, 2);
  rig.screen.waitForKey();  // the matcher's wait flushes
  const std::string first = rig.update();

  // The matcher redraws the row while no key waits: nothing new to send.
  rig.screen.setPaletteEntry(255, kReferencePalette[1].paletteValue());
  rig.screen.moveCursor(5, 1);
  rig.screen.printText(kBlocks, LineEnd::Yes);
  rig.screen.waitForKey();
  EXPECT_EQ(rig.update(), "");

  // ">" pressed: candidate 3 shows at once, and only the lower row is sent.
  rig.screen.setPaletteEntry(255, kReferencePalette[2].paletteValue());
  rig.screen.moveCursor(5, 1);
  rig.screen.printText(kBlocks, LineEnd::Yes);
  rig.screen.waitForKey();
  const std::string second = rig.update();
  EXPECT_NE(second.find(trueColour(kReferencePalette[2].paletteValue(), true)), std::string::npos);
  EXPECT_EQ(second.find("Use"), std::string::npos);
  EXPECT_LT(second.size() * 10, first.size()) << second.size() << " against " << first.size();
  EXPECT_GE(countBackground(rig.shown, trueColour(kReferencePalette[2].paletteValue(), true)), 16);
  EXPECT_EQ(countBackground(rig.shown, trueColour(kReferencePalette[1].paletteValue(), true)), 0);
}

TEST(TerminalPresenter, PictureColour255ShowsTheCandidateInBothRows) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 255, 12);
  rig.screen.waitForKey();  // a wait shows the frame
  rig.update();
  const int cells = countBackground(rig.shown, trueColour(kReferencePalette[11].paletteValue(), true));
  EXPECT_GE(cells, 32) << "both rows in the candidate's colour";
}

TEST(TerminalPresenter, TwoHundredFiftySixColoursUseTheNearestXtermColour) {
  Rig rig({ColourDepth::Indexed256, PixelProtocol::None});
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 6, 12);
  rig.screen.waitForKey();  // a wait shows the frame
  const std::string bytes = rig.update();
  EXPECT_EQ(bytes.find("38;2;"), std::string::npos);
  EXPECT_EQ(bytes.find("48;2;"), std::string::npos);
  // Reference entry 12 is (63, 63, 5): in 8 bits (255, 255, 20), whose
  // nearest cube colour is 16 + 36 x 5 + 6 x 5 + 0 = 226.
  EXPECT_GE(countBackground(rig.shown, "48;5;226"), 16);
}

TEST(TerminalPresenter, NoColourSendsNoColourEscapesAndShowsBlocksAsBlocks) {
  Rig rig({ColourDepth::None, PixelProtocol::Sixel});
  rig.screen.setTextColour(12);
  rig.screen.printText("warning", LineEnd::Yes);
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 6, 2);
  rig.screen.waitForKey();  // a wait shows the frame
  rig.screen.setDisplayMode(0);
  rig.screen.printText("done", LineEnd::Yes);
  rig.screen.waitForKey();  // a wait shows the frame
  const std::string bytes = rig.update();
  for (const std::string& parameters : rig.shown.sgrSeen) EXPECT_EQ(parameters, "0");
  EXPECT_FALSE(rig.shown.sawPixels) << "no pixels without colours";
  EXPECT_NE(bytes.find("\u2588\u2588\u2588\u2588"), std::string::npos);
}

TEST(TerminalPresenter, TextModeUsesTheDosColoursAndTheNormalScreen) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setTextColour(12);
  rig.screen.printText("ERROR! Bad file.", LineEnd::Yes);
  rig.screen.setTextColour(1);
  rig.screen.printText("banner", LineEnd::Yes);
  rig.screen.flush();
  rig.update();
  EXPECT_FALSE(rig.shown.alternateScreen);
  EXPECT_EQ(rig.shown.rowText(0).substr(0, 16), "ERROR! Bad file.");
  EXPECT_EQ(rig.shown.at(0, 0).foreground, trueColour(kDosColours[12], false));
  EXPECT_EQ(rig.shown.at(0, 0).foreground, "38;2;255;85;85");
  EXPECT_EQ(rig.shown.at(0, 1).foreground, "38;2;0;0;170");
}

TEST(TerminalPresenter, BackToTextModeLeavesTheAlternateScreenAndShowsTheCursor) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.printText("before", LineEnd::Yes);
  rig.screen.setDisplayMode(12);
  rig.screen.fillBox(0, 0, 639, 479, 4);
  rig.screen.flush();
  rig.update();
  EXPECT_TRUE(rig.shown.alternateScreen);
  EXPECT_TRUE(rig.shown.cursorHidden);
  rig.screen.setDisplayMode(2);
  rig.screen.setDisplayMode(0);
  rig.screen.clearScreen();
  rig.screen.printText("closing banner", LineEnd::Yes);
  rig.screen.flush();
  const std::string bytes = rig.update();
  EXPECT_FALSE(rig.shown.alternateScreen);
  EXPECT_FALSE(rig.shown.cursorHidden);
  EXPECT_LT(bytes.find("\x1b[?1049l"), bytes.find("closing banner")) << "the banner goes to the normal screen";
}

TEST(TerminalPresenter, GraphicsScreenIsScaledToTheWindowAtFourToThree) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(12);
  rig.screen.fillBox(0, 0, 319, 479, 4);    // left half red
  rig.screen.fillBox(320, 0, 639, 479, 1);  // right half blue
  rig.screen.waitForKey();                  // a wait shows the frame
  rig.update();
  const std::string red = trueColour(kDosColours[4], true), blue = trueColour(kDosColours[1], true);
  // 40 rows of cells twice as high as wide: 107 columns, centred.
  int left = kColumns, right = -1;
  for (int column = 0; column < kColumns; ++column) {
    const std::string& background = rig.shown.at(column, 20).background;
    if (background == red || background == blue) {
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  EXPECT_EQ(right - left + 1, 107);
  EXPECT_NEAR(left, (kColumns - 107) / 2, 1);
  EXPECT_EQ(rig.shown.at(left + 10, 0).background, red);
  EXPECT_EQ(rig.shown.at(right - 10, kRows - 1).background, blue);
}

TEST(TerminalPresenter, ANewWindowSizeIsDrawnAtOnce) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(12);
  rig.screen.fillBox(0, 0, 639, 479, 2);
  rig.screen.waitForKey();  // a wait shows the frame
  rig.update();
  rig.terminal.resize(60, 20);
  std::raise(SIGWINCH);
  rig.screen.waitForKey();  // a wait shows the frame
  const std::string bytes = rig.update();
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  // 20 rows give a 53-column screen, from column 3 (counted from 0).
  const std::string green = trueColour(kDosColours[2], true);
  EXPECT_EQ(rig.shown.at(2, 10).background, "48;2;0;0;0");
  EXPECT_EQ(rig.shown.at(3, 10).background, green);
  EXPECT_EQ(rig.shown.at(55, 10).background, green);
  EXPECT_EQ(rig.shown.at(56, 10).background, "48;2;0;0;0");
}

// The xterm index ("48;5;N") of the cell at the middle of `area`.
// The colour the middle of `area` shows: its background, or the foreground
// of a full block.
std::string colourAt(const TerminalModel& model, const FrameArea& area) {
  const ShownCell& cell = model.at(area.left + area.columns / 2, area.top + area.rows / 2);
  return cell.glyph == U'\u2588' ? cell.foreground : cell.background;
}

// What the matcher's two swatches show: each one's background escape and the
// label above it.
struct ComparedSwatches {
  std::string picture, proposed;
  std::string pictureLabel, proposedLabel;
};

// The colour matcher on a pipe, taken as a window of 80 x 24 (it has no
// size): a frame at a time, drained at once, without waiting for a terminal
// to pass it on.
class PipedMatcher {
 public:
  PipedMatcher(ColourDepth depth, const std::vector<std::int32_t>& pictureColours)
      : colours_(static_cast<int>(pictureColours.size())) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe");
    read_ = ends[0];
    write_ = ends[1];
    fcntl(write_, F_SETPIPE_SZ, 1 << 20);
    fcntl(read_, F_SETFL, O_NONBLOCK);
    presenter_ = std::make_unique<TerminalPresenter>(write_, TerminalCapabilities{depth, PixelProtocol::None});
    screen_ = std::make_unique<ScreenServices>(*presenter_, keys_);
    screen_->setDisplayMode(13);
    std::vector<std::int32_t> palette(256, 0);
    std::copy(pictureColours.begin(), pictureColours.end(), palette.begin());
    screen_->loadPalette(palette);
  }
  ~PipedMatcher() {
    screen_.reset();
    presenter_.reset();
    close(read_);
    close(write_);
  }
  ComparedSwatches show(int shown, int candidate) {
    drawMatcherScreen(*screen_, shown, candidate);
    presenter_->coloursCompared(*screen_, colourMatchComparison(*screen_, shown, colours_, candidate, 255));
    screen_->waitForKey();
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(read_, buffer, sizeof buffer)) > 0)
      model_.feed(std::string(buffer, static_cast<std::size_t>(got)));
    const int statusLines = static_cast<int>(presenter_->statusLines(*screen_).size());
    const FrameLayout layout = layoutComparison(*screen_, TerminalSize{80, 24, 0, 0}, statusLines);
    const auto labelOf = [&](const FrameArea& area) {
      std::string text;
      // A full block in the background's colour is a blank (16 colours
      // send a bright background so).
      for (int column = area.left; column < area.left + area.columns; ++column) {
        const char32_t glyph = model_.at(column, area.top - 1).glyph;
        appendCodePoint(text, glyph == U'\u2588' ? U' ' : glyph);
      }
      return text;
    };
    return ComparedSwatches{colourAt(model_, layout.shownSwatch), colourAt(model_, layout.proposedSwatch),
                            labelOf(layout.shownSwatch), labelOf(layout.proposedSwatch)};
  }
  const TerminalModel& model() const { return model_; }

 private:
  int colours_;
  int read_ = -1, write_ = -1;
  IdleKeys keys_;
  std::unique_ptr<TerminalPresenter> presenter_;
  std::unique_ptr<ScreenServices> screen_;
  TerminalModel model_;
};

TEST(TerminalPresenter, In256ColoursEveryPairOfReferenceEntriesStaysApart) {
  // The picture's colours are the reference colours themselves.
  std::vector<std::int32_t> palette;
  for (const ReferenceColour& entry : kReferencePalette) palette.push_back(entry.paletteValue());
  PipedMatcher matcher(ColourDepth::Indexed256, palette);
  for (int shown = 0; shown < 16; ++shown) {
    std::vector<std::string> entryIndices;
    // The candidate stepped through every reference entry, as with ">".
    for (int candidate = 1; candidate <= 16; ++candidate) {
      const ComparedSwatches swatches = matcher.show(shown, candidate);
      const std::string where = "picture colour " + std::to_string(shown) + ", entry " + std::to_string(candidate);
      ASSERT_TRUE(swatches.proposed.starts_with("48;5;")) << where << ": " << swatches.proposed;
      if (shown + 1 != candidate) {
        EXPECT_NE(swatches.picture, swatches.proposed) << where;
      } else {
        EXPECT_EQ(swatches.picture, swatches.proposed) << where << ": the same colour";
      }
      EXPECT_EQ(swatches.pictureLabel.find("alike"), std::string::npos) << where;
      entryIndices.push_back(swatches.proposed);
    }
    // Every step to another entry changes the proposed swatch.
    for (std::size_t i = 0; i < entryIndices.size(); ++i) {
      for (std::size_t k = 0; k < i; ++k)
        EXPECT_NE(entryIndices[i], entryIndices[k])
            << "picture colour " << shown << ", entries " << k + 1 << " and " << i + 1;
    }
  }
}

std::int32_t sixBits(int red, int green, int blue) { return red + 256 * green + 65536 * blue; }

// The xterm colour (16 to 255) nearest to a colour by the Oklab distance,
// found here apart from the presenter's search: xterm's cube has the levels
// 0 and 55 + 40 n, its greys 8 + 10 n (the first 16 colours follow the
// theme and are never chosen).
int nearestXtermIndex(std::uint32_t rgb) {
  const auto level = [](int step) { return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + 40 * step); };
  int nearest = 16;
  double nearestDistance = -1;
  for (int index = 16; index < 256; ++index) {
    const int n = index - 16;
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    const std::uint32_t colour =
        index < 232 ? packRgb(level(n / 36), level(n / 6 % 6), level(n % 6)) : packRgb(grey, grey, grey);
    const double distance = perceptualDistance(rgb, colour);
    if (nearestDistance < 0 || distance < nearestDistance) {
      nearest = index;
      nearestDistance = distance;
    }
  }
  return nearest;
}

std::uint32_t eightBitsOf(std::int32_t paletteValue) {
  const Rgb666 c = Rgb666::fromValue(paletteValue);
  return packRgb(c.red8(), c.green8(), c.blue8());
}

TEST(TerminalPresenter, In256ColoursAPictureColourTakesItsNearestAndTheLabelsSayWhenBothLookAlike) {
  // Every reference colour one step off in one component, beside its own
  // entry: the picture's colour takes the xterm colour nearest to it, even
  // where the candidate has it; the candidate keeps its own.
  struct Neighbour {
    std::int32_t colour;
    int entry;
  };
  std::vector<Neighbour> neighbours;
  for (int entry = 1; entry <= 16; ++entry) {
    const Rgb666 base = Rgb666::fromValue(kReferencePalette[static_cast<std::size_t>(entry - 1)].paletteValue());
    for (int component = 0; component < 3; ++component) {
      for (int step : {-1, 1}) {
        int parts[3] = {base.red, base.green, base.blue};
        parts[component] += step;
        if (parts[component] < 0 || parts[component] > 63) continue;
        neighbours.push_back({sixBits(parts[0], parts[1], parts[2]), entry});
      }
    }
  }
  std::vector<std::int32_t> palette;
  for (const Neighbour& n : neighbours) palette.push_back(n.colour);
  ASSERT_LT(palette.size(), 255u);
  PipedMatcher matcher(ColourDepth::Indexed256, palette);
  std::map<int, std::string> candidateIndex;
  int alike = 0;
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    const Rgb666 c = Rgb666::fromValue(neighbours[i].colour);
    std::string components(1, '(');
    components.append(std::to_string(c.red)).append(1, ',').append(std::to_string(c.green)).append(1, ',');
    components.append(std::to_string(c.blue)).append(1, ')');
    const std::string where = components + " beside entry " + std::to_string(neighbours[i].entry);
    const ComparedSwatches swatches = matcher.show(static_cast<int>(i), neighbours[i].entry);
    const int expected = nearestXtermIndex(eightBitsOf(neighbours[i].colour));
    EXPECT_EQ(swatches.picture, "48;5;" + std::to_string(expected)) << where;
    const auto [known, fresh] = candidateIndex.emplace(neighbours[i].entry, swatches.proposed);
    EXPECT_EQ(known->second, swatches.proposed) << where << ": the candidate keeps its index";
    const bool shownAlike = swatches.picture == swatches.proposed;
    alike += shownAlike ? 1 : 0;
    for (const std::string& label : {swatches.pictureLabel, swatches.proposedLabel}) {
      EXPECT_EQ(label.find("shown alike here") != std::string::npos, shownAlike) << where << ": " << label;
    }
    EXPECT_NE(swatches.pictureLabel.find(components), std::string::npos) << where << ": " << swatches.pictureLabel;
  }
  EXPECT_GT(alike, 0) << "the table holds colours shown alike";
  EXPECT_LT(alike, static_cast<int>(neighbours.size())) << "and colours shown apart";
  // The candidates stay apart from each other.
  std::set<std::string> distinct;
  for (const auto& [entry, index] : candidateIndex) distinct.insert(index);
  EXPECT_EQ(distinct.size(), 16u);
  // (5,18,6) beside reference entry 2 (5,18,5): both the dark green 22.
  PipedMatcher greens(ColourDepth::Indexed256, {sixBits(5, 18, 6)});
  const ComparedSwatches swatches = greens.show(0, 2);
  EXPECT_EQ(swatches.picture, "48;5;22");
  EXPECT_EQ(swatches.proposed, "48;5;22");
  EXPECT_NE(swatches.pictureLabel.find("(5,18,6), shown alike here"), std::string::npos) << swatches.pictureLabel;
  EXPECT_NE(swatches.proposedLabel.find("(5,18,5), shown alike here"), std::string::npos) << swatches.proposedLabel;
}

TEST(TerminalPresenter, SixteenColoursSendOnlyTheSixteenColourCodesEverywhere) {
  // As on the Linux console (its terminfo entry has 8 colours): text mode,
  // the colour matcher, a picture, and the preview at the end.
  Rig rig({ColourDepth::Basic16, PixelProtocol::None});
  rig.screen.setTextColour(12);
  rig.screen.printText("warning", LineEnd::Yes);
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 6, 2);
  rig.presenter.coloursCompared(rig.screen, colourMatchComparison(rig.screen, 6, 16, 2, 255));
  rig.screen.waitForKey();
  rig.screen.setDisplayMode(13);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) rig.screen.setPixel(x, y, static_cast<std::uint8_t>((x / 20 + y / 20) % 16));
  }
  rig.screen.waitForKey();
  rig.screen.setDisplayMode(0);
  rig.screen.printText("done", LineEnd::Yes);
  ClosingReport report;
  report.lines = {"PIC.TIX: 1 icon"};
  report.preview = RgbImage(60, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) report.preview.set(x, y, x < 30 ? 0x55FF55 : 0xAA0000);
  }
  rig.presenter.runEnded(rig.screen, report);
  rig.screen.waitForKey();
  const std::string bytes = rig.update();
  EXPECT_EQ(testing::sgrBeyondSixteenColours(bytes), std::vector<std::string>{});
  EXPECT_EQ(bytes.find("38;5;"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[91m"), std::string::npos) << "DOS colour 12, the light red, is bright red";
  EXPECT_NE(bytes.find("colours approximate (16-colour terminal)"), std::string::npos);
  if (chafaPicturesAvailable()) {
    // The preview's bright green: a bright foreground or background, or
    // bold and green, as libchafa sends it.
    const std::string preview = bytes.substr(bytes.find("PIC.TIX: 1 icon"));
    bool brightGreen = false, bold = false;
    std::string seen;
    for (const std::string& parameters : testing::sgrParameters(preview)) {
      bold = parameters == "1" || (bold && parameters != "0");
      brightGreen = brightGreen || parameters == "92" || parameters == "102" || (bold && parameters == "32");
      seen += parameters + ' ';
    }
    EXPECT_TRUE(brightGreen) << "the preview is drawn in 16 colours: " << seen;
  }
}

TEST(TerminalPresenter, In16ColoursTheLabelsSayWhenBothColoursLookAlike) {
  // (5,18,6) and reference entry 2 (5,18,5) both come out as the dark grey
  // (ANSI 8, a bright colour: full blocks in foreground 90); the bright red
  // (63,0,0) does not.
  PipedMatcher matcher(ColourDepth::Basic16, {sixBits(5, 18, 6), sixBits(63, 0, 0)});
  const ComparedSwatches alike = matcher.show(0, 2);
  EXPECT_EQ(alike.picture, "90");
  EXPECT_EQ(alike.proposed, "90");
  EXPECT_NE(alike.pictureLabel.find("(5,18,6), shown alike here"), std::string::npos) << alike.pictureLabel;
  EXPECT_NE(alike.proposedLabel.find("(5,18,5), shown alike here"), std::string::npos) << alike.proposedLabel;
  const ComparedSwatches apart = matcher.show(1, 2);
  EXPECT_EQ(apart.picture, "91");
  EXPECT_EQ(apart.pictureLabel.find("alike"), std::string::npos) << apart.pictureLabel;
  EXPECT_EQ(apart.proposedLabel.find("alike"), std::string::npos) << apart.proposedLabel;
}

TEST(TerminalPresenter, DecodingShowsThePictureGrowingInPacedFrames) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.setDisplayMode(12);
  const auto started = std::chrono::steady_clock::now();
  // The decoder: a pixel a step and a key poll a code.
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      rig.screen.setPixel(x, y, (x / 40) % 16);
      if (x % 2 == 0) rig.screen.pollKey();
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const int framesWhileDecoding = rig.presenter.framesDrawn();
  // The end of a decode sends no frame: the next screen replaces it at once.
  rig.screen.flush();
  EXPECT_EQ(rig.presenter.framesDrawn(), framesWhileDecoding);
  // A wait for a key that follows shows the whole picture.
  rig.screen.waitForKey();
  rig.update();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // One frame at once, then at most one per 33 ms; the last before the wait.
  EXPECT_LE(rig.presenter.framesDrawn(), 2 + milliseconds / 33) << milliseconds << " ms";
  for (int band = 0; band < 16; ++band) {
    const int column = 6 + (band * 107 + 107 / 2) / 16;
    EXPECT_EQ(rig.shown.at(column, 39).background, trueColour(kDosColours[static_cast<std::size_t>(band)], true))
        << band;
  }
}

TEST(TerminalPresenter, PixelProtocolDrawsThePictureAndCellsWhenTextIsShown) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::Sixel});
  rig.screen.setDisplayMode(12);
  rig.screen.fillBox(0, 0, 639, 479, 4);
  rig.screen.flush();
  rig.update();
  EXPECT_FALSE(rig.shown.sawPixels) << "no pixel frame that the end of the run would replace at once";
  rig.screen.waitForKey();
  rig.update();
  EXPECT_TRUE(rig.shown.sawPixels) << "sixels for a picture the user waits over";
  rig.shown.sawPixels = false;
  rig.screen.setDisplayMode(13);
  rig.screen.loadPalette(picturePalette());
  drawMatcherScreen(rig.screen, 6, 2);
  rig.screen.waitForKey();  // a wait shows the frame
  rig.update();
  EXPECT_FALSE(rig.shown.sawPixels) << "text on the screen is drawn in cells";
  EXPECT_GE(countBackground(rig.shown, trueColour(picturePalette()[6], true)), 16);
}

}  // namespace
}  // namespace tesselor

namespace tesselor {
namespace {

TEST(TerminalPresenter, BellsCloseTogetherRingOnce) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::None});
  rig.screen.beep();
  rig.screen.beep();
  rig.screen.flush();
  const std::string bytes = rig.update();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 1);
}

TEST(TerminalPresenter, AShortDecodeSendsNoPixelFrameAndALongOneDoes) {
  Rig rig({ColourDepth::TrueColour, PixelProtocol::Sixel});
  rig.screen.setDisplayMode(12);
  // A decode of a few milliseconds: its picture would be replaced at once.
  for (int y = 0; y < 480; y += 8) {
    rig.screen.fillBox(0, y, 639, y + 7, (y / 8) % 16);
    for (int poll = 0; poll < 64; ++poll) rig.screen.pollKey();
  }
  rig.screen.flush();
  rig.update();
  EXPECT_FALSE(rig.shown.sawPixels);
  // A decode that goes on for a second shows its picture as it grows.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
  for (int row = 0; std::chrono::steady_clock::now() < end; ++row) {
    rig.screen.setPixel(row % 640, (row / 640) % 480, 9);
    rig.screen.pollKey();
  }
  rig.update();
  EXPECT_TRUE(rig.shown.sawPixels);
}

}  // namespace
}  // namespace tesselor

namespace tesselor {
namespace {

// Keys for line input, edited as the terminal's key source edits them.
class EditingKeys : public KeySource {
 public:
  explicit EditingKeys(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::string pollKey() override { return ""; }
  void waitForKey() override {}
  std::string readLine(LineEcho& echo) override {
    LineEditor editor;
    for (const std::string& key : keys_) {
      if (editor.apply(key)) echo.edited(editor.text(), editor.cursor());
    }
    return editor.text();
  }

 private:
  std::vector<std::string> keys_;
};

TEST(TerminalPresenter, ALineEditedAcrossTheWindowsEdgeShowsAsTheProgramGetsIt) {
  PseudoTerminal terminal;
  TerminalPresenter presenter(terminal.fd(), TerminalCapabilities{ColourDepth::TrueColour, PixelProtocol::None});
  // 40 characters after a prompt of 100: the line wraps at the window's
  // 120 columns. Then 25 to the left, across the edge, an X, and two
  // Backspaces at the end.
  std::vector<std::string> keys;
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (char c : typed) keys.emplace_back(1, c);
  for (int i = 0; i < 25; ++i) keys.push_back(std::string{'\0', 75});
  keys.emplace_back("X");
  keys.push_back(std::string{'\0', 79});
  keys.emplace_back("\x7f");
  keys.emplace_back("\x7f");
  EditingKeys editing(keys);
  ScreenServices screen(presenter, editing);
  const std::string prompt(100, '>');
  const std::string line = screen.inputLine(prompt);
  screen.printText("after", LineEnd::Yes);
  screen.flush();
  TerminalModel shown;
  shown.feed(terminal.take());
  const std::string expected = typed.substr(0, 15) + "X" + typed.substr(15, 23);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(shown.rowText(0), prompt + expected.substr(0, 20));
  std::string second = shown.rowText(1);
  second.erase(second.find_last_not_of(' ') + 1);
  EXPECT_EQ(second, expected.substr(20));
  EXPECT_EQ(shown.rowText(2).substr(0, 5), "after") << "the line's end goes after the whole line";
}

}  // namespace
}  // namespace tesselor
