#pragma once
// The plain transcript, for a standard output that is not a terminal: every
// text the programs print goes out in order as UTF-8, with line ends where
// the programs print them and nowhere else, except that clearing the screen
// (a mode switch clears it too) ends a line that text left open, so that the
// next text starts a line of its own. Colours, cursor moves and the bell
// leave no trace.

#include <memory>
#include <optional>
#include <string>

#include "screen/presenter.h"

namespace tesselor {

class TranscriptPresenter : public Presenter {
 public:
  // Writes to the file descriptor `fd` (1 for standard output).
  explicit TranscriptPresenter(int fd);
  ~TranscriptPresenter() override;

  void textPrinted(const ScreenServices& screen, std::string_view text) override;
  void lineEnded(const ScreenServices& screen) override;
  void linesPrinted(const ScreenServices& screen, std::string_view lines) override;
  void lineEdited(const ScreenServices&, const LineEdit& edit) override { editedLine_ = std::string(edit.text); }
  void screenCleared(const ScreenServices&) override { endOpenLine(); }
  void modeChanged(const ScreenServices&) override { endOpenLine(); }
  void bell() override {}
  void contentChanged(const ScreenServices&) override {}
  void flush(const ScreenServices& screen) override;

 private:
  // Lines: each byte 10 in the text is a line end; Text: none is.
  enum class Content { Text, Lines };
  void append(std::string_view text, Content content = Content::Text);
  void writeOut();
  void endOpenLine();

  int fd_;
  // What waits to be written, as UTF-8: a fixed block, written out when the
  // next text might not fit.
  std::unique_ptr<char[]> pending_;
  std::size_t pendingBytes_ = 0;
  // A line edited at a terminal: only its final form reaches the transcript.
  std::optional<std::string> editedLine_;
  // Text printed since the last line end.
  bool lineOpen_ = false;
};

}  // namespace tesselor
