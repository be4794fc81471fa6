#include "screen/terminal/terminal_presenter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "screen/code_page_437.h"
#include "screen/console_output.h"
#include "screen/display_modes.h"
#include "screen/screen_services.h"
#include "screen/standard_palettes.h"
#include "screen/terminal/chafa_picture.h"
#include "screen/terminal/terminal_session.h"

namespace tesselor {
namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(33);
// A pixel frame costs tens of milliseconds and a megabyte: during a decode it
// is worth sending only once the decode has lasted this long, and then this
// often at most.
constexpr auto kFirstPixelFrameAfter = std::chrono::milliseconds(500);
constexpr auto kPixelFrameInterval = std::chrono::milliseconds(250);
// A cell frame is cheaper, but a decode as short as this is over before the
// user could see its frame, which the next screen would replace at once.
constexpr auto kFirstCellFrameAfter = std::chrono::milliseconds(100);
// Bells closer together than this ring once.
constexpr auto kBellInterval = std::chrono::milliseconds(400);
// Only every so many change reports read the clock: the decoder reports one
// per code.
constexpr unsigned kChangeCallsPerClockLook = 16;
// The preview of the icons at a run's end: at most so many cells.
constexpr int kPreviewColumns = 64;
constexpr int kPreviewRows = 16;

std::uint32_t rgbOf(std::int32_t paletteValue) {
  const Rgb666 colour = Rgb666::fromValue(paletteValue);
  return packRgb(colour.red8(), colour.green8(), colour.blue8());
}

std::array<std::int32_t, 256> paletteOf(const ScreenServices& screen) {
  std::array<std::int32_t, 256> palette{};
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = screen.paletteEntry(i);
  return palette;
}

// The status lines of a small window, and of any other.
constexpr int kRowsForFullStatus = 12;
constexpr std::size_t kLongestStatus = 3;

// Joins the fields into at most `most` lines of at most `width` columns,
// " | " between two fields on a line, each field whole: a field that finds
// no room is left out (the ones before it matter more).
std::vector<std::string> joinIntoLines(const std::vector<std::string>& fields, int width, std::size_t most) {
  const auto columns = static_cast<std::size_t>(std::max(1, width));
  std::vector<std::string> lines;
  for (const std::string& field : fields) {
    if (field.size() > columns) continue;
    if (!lines.empty() && lines.back().size() + 3 + field.size() <= columns) {
      lines.back() += " | " + field;
    } else if (lines.size() < most) {
      lines.push_back(field);
    }
  }
  return lines;
}

}  // namespace

TerminalPresenter::TerminalPresenter(int fd, TerminalCapabilities capabilities)
    : fd_(fd), capabilities_(capabilities) {}

TerminalPresenter::~TerminalPresenter() {
  if (graphicsShown_) {
    leaveGraphics();
  } else if (capabilities_.colours != ColourDepth::None && !currentColour_.empty()) {
    pending_ += "\x1b[0m";
  }
  writeOut();
}

void TerminalPresenter::selectColour(const ScreenServices& screen) {
  if (capabilities_.colours == ColourDepth::None) return;
  // Text mode colours 16-31 are the blinking forms of 0-15. Each line is on
  // the DOS black, whatever the terminal's theme, so that every DOS colour
  // reads as it did (a blue banner or white text on a light theme would not).
  const int colour = screen.textColour() & 15;
  std::string sequence;
  appendColour(sequence, 0x000000, ColourLayer::Background, capabilities_.colours);
  appendColour(sequence, rgbOf(kDosColours[static_cast<std::size_t>(colour)]), ColourLayer::Foreground,
               capabilities_.colours);
  if (sequence != currentColour_) {
    pending_ += sequence;
    currentColour_ = sequence;
  }
}

void TerminalPresenter::textPrinted(const ScreenServices& screen, std::string_view text) {
  if (graphicsShown_) {
    dirty_ = true;  // graphics modes show text through the frame
    return;
  }
  selectColour(screen);
  appendUtf8(pending_, text);
  echo_.printed(text.size());
  if (pending_.size() > 8192) writeOut();
}

void TerminalPresenter::lineEnded(const ScreenServices&) {
  if (graphicsShown_) return;
  echo_.lineEnded(pending_);
  // The rest of the line in the text's background too.
  if (!currentColour_.empty()) pending_ += "\x1b[K";
  pending_ += "\r\n";
}

void TerminalPresenter::lineEdited(const ScreenServices& screen, const LineEdit& edit) {
  if (graphicsShown_) {
    dirty_ = true;  // the frame shows the text grid
    return;
  }
  selectColour(screen);
  echo_.edited(pending_, edit, terminalSize().columns);
}

void TerminalPresenter::screenCleared(const ScreenServices&) {
  if (graphicsShown_) {
    dirty_ = true;
  } else {
    // The terminal's own background, as a DOS screen cleared to black would
    // look on a dark theme.
    pending_ += "\x1b[0m\x1b[2J\x1b[H";
    currentColour_.clear();
    echo_.cleared();
  }
}

void TerminalPresenter::modeChanged(const ScreenServices& screen) {
  comparison_.reset();
  modeShownAt_ = std::chrono::steady_clock::now();
  if (screen.mode().graphics) {
    if (!graphicsShown_) {
      terminal_session::noteAlternateScreen(fd_, terminal_session::AlternateScreen::Shown);
      terminal_session::watchWindowSize();
      pending_ += "\x1b[?1049h\x1b[?25l";
      graphicsShown_ = true;
    }
    pending_ += "\x1b[0m\x1b[2J";
    currentColour_.clear();
    shownValid_ = false;
    pixelFrameShown_ = false;
    composer_.invalidate();
    dirty_ = true;
    nextFrameAt_ = {};
    return;
  }
  if (graphicsShown_) leaveGraphics();
  // Every switch clears the screen and homes the cursor.
  screenCleared(screen);
}

void TerminalPresenter::leaveGraphics() {
  pending_ += "\x1b[0m\x1b[?25h\x1b[?1049l";
  writeOut();
  terminal_session::noteAlternateScreen(fd_, terminal_session::AlternateScreen::Left);
  graphicsShown_ = false;
  currentColour_.clear();
}

void TerminalPresenter::forgetShownFrame() {
  // A size never seen makes the next frame clear the terminal and send
  // every cell.
  lastSize_ = TerminalSize{0, 0, 0, 0};
  dirty_ = true;
  terminal_session::takeContinued();  // the whole frame is drawn again
}

void TerminalPresenter::bell() {
  const auto now = std::chrono::steady_clock::now();
  if (lastBell_ != std::chrono::steady_clock::time_point{} && now - lastBell_ < kBellInterval) return;
  lastBell_ = now;
  pending_ += '\a';
}

void TerminalPresenter::coloursCompared(const ScreenServices&, const SwatchPair& comparison) {
  comparison_ = comparison;
  dirty_ = true;
}

std::vector<std::string> TerminalPresenter::statusLines(const ScreenServices&) const {
  if (!comparison_) return {};
  const SwatchPair& comparison = *comparison_;
  // What each colour is stands on its swatch; the notes come here.
  std::vector<std::string> fields = comparison.notes;
  switch (capabilities_.colours) {
    case ColourDepth::TrueColour: fields.emplace_back("24-bit colours"); break;
    case ColourDepth::Indexed256: fields.emplace_back("colours approximate (256-colour terminal)"); break;
    case ColourDepth::Basic16: fields.emplace_back("colours approximate (16-colour terminal)"); break;
    case ColourDepth::None: fields.emplace_back("no colours: compare the components"); break;
  }
  const TerminalSize size = boundedSize(terminalSize());
  return joinIntoLines(fields, size.columns, size.rows < kRowsForFullStatus ? 1 : kLongestStatus);
}

void TerminalPresenter::contentChanged(const ScreenServices& screen) {
  if (!graphicsShown_) return;
  dirty_ = true;
  if (++changeCalls_ % kChangeCallsPerClockLook != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextFrameAt_) return;
  const auto firstFrameAfter = pixelFramesWanted(screen) ? kFirstPixelFrameAfter : kFirstCellFrameAfter;
  if (now - modeShownAt_ < firstFrameAfter) {
    nextFrameAt_ = modeShownAt_ + firstFrameAfter;  // no look at the screen before then
    return;
  }
  if (terminal_session::takeRedrawRequest()) forgetShownFrame();
  drawPacedFrame(screen);
}

void TerminalPresenter::drawPacedFrame(const ScreenServices& screen) {
  // The cost counts the writing too: a terminal slow to take the bytes gets
  // fewer frames, so drawing never takes more than a tenth of the time.
  const bool pixels = pixelFramesWanted(screen);
  const auto started = std::chrono::steady_clock::now();
  drawFrame(screen);
  writeOut();
  const auto finished = std::chrono::steady_clock::now();
  const std::chrono::steady_clock::duration interval = pixels ? kPixelFrameInterval : kFrameInterval;
  nextFrameAt_ = finished + std::max<std::chrono::steady_clock::duration>(interval, 9 * (finished - started));
}

void TerminalPresenter::reprintCurrentLine(const ScreenServices& screen) {
  // What the shell printed while the program was stopped stands where the
  // line was: the line (its prompt and what was typed) comes again below.
  const DisplayMode& mode = screen.mode();
  const int lastRow = std::clamp(screen.cursorRow(), 1, mode.textRows);
  const int firstRow = echo_.editing() ? std::clamp(echo_.modelRow(), 1, lastRow) : lastRow;
  pending_ += "\x1b[0m\r\n";
  currentColour_.clear();
  int printed = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    int last = 0;
    for (int column = 1; column <= mode.textColumns; ++column) {
      if (screen.cell(row, column).character != ' ' && screen.cell(row, column).character != 0) last = column;
    }
    if (row == lastRow) last = std::max(last, std::min(screen.cursorColumn() - 1, mode.textColumns));
    for (int column = 1; column <= last; ++column) {
      const TextCell& cell = screen.cell(row, column);
      if (capabilities_.colours != ColourDepth::None) {
        std::string sequence;
        appendColour(sequence, 0x000000, ColourLayer::Background, capabilities_.colours);
        appendColour(sequence, rgbOf(kDosColours[static_cast<std::size_t>(cell.colour & 15)]), ColourLayer::Foreground,
                     capabilities_.colours);
        if (sequence != currentColour_) pending_ += sequence;
        currentColour_ = sequence;
      }
      const char character = static_cast<char>(cell.character == 0 ? ' ' : cell.character);
      appendUtf8(pending_, std::string_view(&character, 1));
    }
    printed = last;
    if (row < lastRow) pending_ += "\r\n";
  }
  // The cursor where the model has it, on the last row printed.
  pending_ += "\x1b[" + std::to_string(std::min(screen.cursorColumn(), mode.textColumns)) + 'G';
  echo_.reprinted(printed, lastRow - firstRow);
}

void TerminalPresenter::flush(const ScreenServices& screen) {
  if (!graphicsShown_ && terminal_session::takeContinued()) reprintCurrentLine(screen);
  if (graphicsShown_ && screen.mode().graphics) {
    if (terminal_session::takeRedrawRequest()) forgetShownFrame();
    // A frame now would be replaced before anyone saw it (decoding has
    // ended: the next screen, the closing banner, follows within
    // milliseconds), unless a wait for a key follows; frames during a long
    // decode are drawn as it goes.
    if (dirty_ && waitFollows_) drawPacedFrame(screen);
  }
  writeOut();
}

void TerminalPresenter::aboutToWait(const ScreenServices& screen) {
  waitFollows_ = true;
  flush(screen);
  waitFollows_ = false;
}

TerminalSize TerminalPresenter::terminalSize() const { return windowSizeOf(fd_); }

bool TerminalPresenter::pixelFramesWanted(const ScreenServices& screen) const {
  // Without libchafa the picture is drawn in cells as well.
  return capabilities_.pixels != PixelProtocol::None && capabilities_.colours != ColourDepth::None &&
         !hasText(screen) && chafaPicturesAvailable();
}

void TerminalPresenter::updateXtermIndices(const ScreenServices& screen) {
  // The colours that can be proposed come first, kept apart from each other
  // whatever it takes, in their order (so that each keeps its index from one
  // candidate to the next, and stepping to another always changes the
  // screen). The colour being matched then takes its own nearest, even where
  // a candidate has it: shown as near to itself as the terminal can, it keeps
  // its hue, and the labels say when the two look alike (a colour equal to a
  // candidate's is that candidate's). Then the background, the text's
  // colours and the rest of the palette.
  std::vector<std::uint32_t> colours;
  if (comparison_) {
    for (std::int32_t value : comparison_->choices) colours.push_back(rgbOf(value));
    colours.push_back(rgbOf(screen.paletteEntry(comparison_->proposed)));
  }
  const std::size_t keptApart = colours.size();
  if (comparison_) colours.push_back(rgbOf(screen.paletteEntry(comparison_->shown)));
  const std::size_t nearestAnyway = colours.size() - keptApart;
  colours.push_back(rgbOf(screen.paletteEntry(0)));
  const DisplayMode& mode = screen.mode();
  for (int row = 1; row <= mode.textRows; ++row) {
    for (int column = 1; column <= mode.textColumns; ++column) {
      const TextCell& cell = screen.cell(row, column);
      if (cell.character != ' ' && cell.character != 0) colours.push_back(rgbOf(screen.paletteEntry(cell.colour)));
    }
  }
  for (int i = 0; i < std::min(mode.colours, 256); ++i) colours.push_back(rgbOf(screen.paletteEntry(i)));
  if (colours == xtermIndicesFor_) return;
  const std::vector<int> indices = distinctXtermColours(colours, keptApart, nearestAnyway);
  XtermIndices chosen;
  for (std::size_t i = 0; i < colours.size(); ++i) chosen.emplace(colours[i], indices[i]);
  if (chosen != xtermIndices_) shownValid_ = false;  // a colour kept may now have another index
  xtermIndices_ = std::move(chosen);
  xtermIndicesFor_ = std::move(colours);
}

SwatchPair TerminalPresenter::comparisonAsShown(const ScreenServices& screen) const {
  SwatchPair comparison = *comparison_;
  const std::uint32_t shown = rgbOf(screen.paletteEntry(comparison.shown));
  const std::uint32_t proposed = rgbOf(screen.paletteEntry(comparison.proposed));
  const XtermIndices* indices = capabilities_.colours == ColourDepth::Indexed256 ? &xtermIndices_ : nullptr;
  const int shownNumber = terminalColourNumber(shown, capabilities_.colours, indices);
  if (shown == proposed || shownNumber < 0 ||
      shownNumber != terminalColourNumber(proposed, capabilities_.colours, indices))
    return comparison;
  // The words give way first, then the note; the components stay.
  const auto noted = [](const std::vector<std::string>& labels) {
    std::vector<std::string> withNote;
    for (const std::string& label : labels) withNote.push_back(label + ", shown alike here");
    if (!labels.empty()) withNote.push_back(labels.back());
    return withNote;
  };
  comparison.shownLabels = noted(comparison.shownLabels);
  comparison.proposedLabels = noted(comparison.proposedLabels);
  return comparison;
}

void TerminalPresenter::drawFrame(const ScreenServices& screen) {
  const TerminalSize window = terminalSize();
  const TerminalSize size = boundedSize(window);
  const bool resized = size.columns != lastSize_.columns || size.rows != lastSize_.rows ||
                       size.cellWidthPixels != lastSize_.cellWidthPixels ||
                       size.cellHeightPixels != lastSize_.cellHeightPixels;
  if (resized) {
    pending_ += "\x1b[0m\x1b[2J";
    shownValid_ = false;
    pixelFrameShown_ = false;
    lastSize_ = size;
  }
  const bool pixelsChanged = screen.pixelGeneration() != drawnGeneration_;
  drawnGeneration_ = screen.pixelGeneration();
  if (pixelFramesWanted(screen)) {
    const auto palette = paletteOf(screen);
    if (pixelsChanged || !pixelFrameShown_ || palette != pixelFramePalette_) {
      // One row stays free below the picture, so that it never scrolls.
      const FrameArea area = frameAreaFor(size, 1);
      ChafaTarget target{area.columns,         area.rows,
                         size.cellWidthPixels, size.cellHeightPixels,
                         capabilities_.pixels, capabilities_.colours};
      pending_ += "\x1b[" + std::to_string(area.top + 1) + ';' + std::to_string(area.left + 1) + 'H';
      pending_ += chafaPicture(screenImage(screen), target);
      pixelFrameShown_ = true;
      pixelFramePalette_ = palette;
      shownValid_ = false;
    }
  } else {
    if (pixelFrameShown_) {
      pending_ += "\x1b[0m\x1b[2J";
      pixelFrameShown_ = false;
      shownValid_ = false;
    }
    if (capabilities_.colours == ColourDepth::Indexed256) updateXtermIndices(screen);
    const std::optional<SwatchPair> compared =
        comparison_ ? std::optional<SwatchPair>(comparisonAsShown(screen)) : std::nullopt;
    composer_.compose(screen, size, capabilities_.colours, statusLines(screen), pixelsChanged, next_,
                      compared ? &*compared : nullptr);
    if (!shownValid_) shown_ = CellFrame();
    appendFrameDifference(pending_, shown_, next_, capabilities_.colours,
                          capabilities_.colours == ColourDepth::Indexed256 ? &xtermIndices_ : nullptr);
    std::swap(shown_, next_);
    shownValid_ = true;
  }
  dirty_ = false;
  ++framesDrawn_;
}

void TerminalPresenter::runEnded(const ScreenServices& screen, const ClosingReport& report) {
  if (graphicsShown_) return;
  selectColour(screen);
  for (const std::string& line : report.lines) {
    pending_ += line;
    if (!currentColour_.empty()) pending_ += "\x1b[K";
    pending_ += "\r\n";
  }
  if (!currentColour_.empty()) pending_ += "\x1b[0m";
  currentColour_.clear();
  echo_.cleared();
  // The words first: the preview takes a while to render.
  writeOut();
  const RgbImage& sheet = report.preview;
  if (capabilities_.preview && sheet.width > 0 && sheet.height > 0 && chafaPicturesAvailable()) {
    // Small, in the normal screen: it stays in the scroll-back.
    const TerminalSize size = boundedSize(terminalSize());
    const double cellShape = size.cellWidthPixels > 0 && size.cellHeightPixels > 0
                                 ? static_cast<double>(size.cellHeightPixels) / size.cellWidthPixels
                                 : 2.0;
    int columns = std::min({kPreviewColumns, size.columns, std::max(1, sheet.width / 4)});
    int rows =
        std::max(1, static_cast<int>(columns * static_cast<double>(sheet.height) / sheet.width / cellShape + 0.5));
    const int largestRows = std::max(1, std::min(kPreviewRows, size.rows - 2));
    if (rows > largestRows) {
      rows = largestRows;
      columns = std::max(1, static_cast<int>(rows * cellShape * static_cast<double>(sheet.width) / sheet.height + 0.5));
    }
    ChafaTarget target{
        columns, rows, size.cellWidthPixels, size.cellHeightPixels, capabilities_.pixels, capabilities_.colours};
    pending_ += chafaPicture(sheet, target);
    pending_ += capabilities_.colours == ColourDepth::None ? "\r\n" : "\x1b[0m\r\n";
  }
  writeOut();
}

void TerminalPresenter::writeOut() {
  writeToConsole(fd_, pending_);
  pending_.clear();
}

}  // namespace tesselor
