#include "screen/transcript_presenter.h"

#include "screen/code_page_437.h"
#include "screen/console_output.h"

namespace tesselor {

TranscriptPresenter::~TranscriptPresenter() { writeOut(); }

void TranscriptPresenter::textPrinted(const ScreenServices&, std::string_view text) {
  appendUtf8(pending_, text);
  if (pending_.size() > 8192) writeOut();
}

void TranscriptPresenter::lineEnded(const ScreenServices&) {
  if (editedLine_) {
    appendUtf8(pending_, *editedLine_);
    editedLine_.reset();
  }
  pending_ += '\n';
  if (pending_.size() > 8192) writeOut();
}

void TranscriptPresenter::flush(const ScreenServices&) { writeOut(); }

void TranscriptPresenter::writeOut() {
  writeToConsole(fd_, pending_);
  pending_.clear();
}

}  // namespace tesselor
