#include "screen/transcript_presenter.h"

#include <unistd.h>

#include <cerrno>

#include "screen/code_page_437.h"

namespace tesselor {

TranscriptPresenter::~TranscriptPresenter() { writeOut(); }

void TranscriptPresenter::textPrinted(const ScreenServices&, std::string_view text) {
  appendUtf8(pending_, text);
  if (pending_.size() > 8192) writeOut();
}

void TranscriptPresenter::lineEnded(const ScreenServices&) {
  pending_ += '\n';
  if (pending_.size() > 8192) writeOut();
}

void TranscriptPresenter::flush(const ScreenServices&) { writeOut(); }

void TranscriptPresenter::writeOut() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a closed or full standard output must not stop the conversion
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

}  // namespace tesselor
