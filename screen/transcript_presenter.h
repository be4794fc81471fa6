#pragma once
// The plain transcript, for a standard output that is not a terminal: every
// text the programs print goes out in order as UTF-8, with line ends where
// the programs print them and nowhere else. Colours, cursor moves, clearing
// and the bell leave no trace.

#include <optional>
#include <string>

#include "screen/presenter.h"

namespace tesselor {

class TranscriptPresenter : public Presenter {
 public:
  // Writes to the file descriptor `fd` (1 for standard output).
  explicit TranscriptPresenter(int fd) : fd_(fd) {}
  ~TranscriptPresenter() override;

  void textPrinted(const ScreenServices& screen, std::string_view text) override;
  void lineEnded(const ScreenServices& screen) override;
  void lineEdited(const ScreenServices&, const LineEdit& edit) override { editedLine_ = std::string(edit.text); }
  void screenCleared(const ScreenServices&) override {}
  void modeChanged(const ScreenServices&) override {}
  void bell() override {}
  void contentChanged(const ScreenServices&) override {}
  void flush(const ScreenServices& screen) override;
  bool showsPixels() const override { return false; }

 private:
  void writeOut();

  int fd_;
  std::string pending_;
  // A line edited at a terminal: only its final form reaches the transcript.
  std::optional<std::string> editedLine_;
};

}  // namespace tesselor
