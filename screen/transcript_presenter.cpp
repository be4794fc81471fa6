/*
 * Gathers printed text as UTF-8 in one fixed block and passes it to writeToConsole when room runs
 * short, on a flush and at destruction. Printed text, whole lines and line ends share the block,
 * so they leave in the order they came. A line edited at a terminal is held apart and joins the
 * block only at the next line end.
 */
#include "screen/transcript_presenter.h"

#include "screen/code_page_437.h"
#include "screen/console_output.h"

namespace tesselor {

namespace {
constexpr std::size_t kPendingBytes = 65536;
constexpr std::size_t kLongestUtf8 = 3;  // bytes of one character
}  // namespace

TranscriptPresenter::TranscriptPresenter(int fd) : fd_(fd), pending_(new char[kPendingBytes]) {}

TranscriptPresenter::~TranscriptPresenter() { writeOut(); }

void TranscriptPresenter::append(std::string_view text, Content content) {
  while (!text.empty()) {
    // Room is counted in characters at their longest: an empty block takes 65536 / 3 = 21845 of
    // them.
    const std::size_t room = (kPendingBytes - pendingBytes_) / kLongestUtf8;
    // When the rest does not fit and little room is left, the block is emptied first; with room 0
    // the loop would otherwise never advance.
    if (room < text.size() && room < 1024) {
      writeOut();
      continue;
    }
    const std::string_view part = text.substr(0, room);
    char* const at = pending_.get() + pendingBytes_;
    pendingBytes_ = static_cast<std::size_t>(
        (content == Content::Lines ? writeUtf8Lines(at, part) : writeUtf8(at, part)) - pending_.get());
    text.remove_prefix(part.size());
  }
}

void TranscriptPresenter::textPrinted(const ScreenServices&, std::string_view text) {
  append(text);
  if (!text.empty()) lineOpen_ = true;
}

void TranscriptPresenter::lineEnded(const ScreenServices&) {
  if (editedLine_) {
    append(*editedLine_);
    editedLine_.reset();
  }
  // append can fill the block to its last byte, so the line end makes its own check.
  if (pendingBytes_ == kPendingBytes) writeOut();
  pending_[pendingBytes_++] = '\n';
  lineOpen_ = false;
}

void TranscriptPresenter::endOpenLine() {
  if (!lineOpen_) return;
  if (pendingBytes_ == kPendingBytes) writeOut();
  pending_[pendingBytes_++] = '\n';
  lineOpen_ = false;
}

void TranscriptPresenter::linesPrinted(const ScreenServices& screen, std::string_view lines) {
  // A line edited at a terminal ends at the first line end.
  if (editedLine_) {
    const std::size_t end = lines.find('\n');
    if (end == std::string_view::npos) {
      textPrinted(screen, lines);
      return;
    }
    textPrinted(screen, lines.substr(0, end));
    lineEnded(screen);
    lines.remove_prefix(end + 1);
  }
  append(lines, Content::Lines);
  if (!lines.empty()) lineOpen_ = lines.back() != '\n';
}

void TranscriptPresenter::flush(const ScreenServices&) { writeOut(); }

void TranscriptPresenter::writeOut() {
  writeToConsole(fd_, std::string_view(pending_.get(), pendingBytes_));
  pendingBytes_ = 0;
}

}  // namespace tesselor
