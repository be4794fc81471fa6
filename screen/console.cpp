/*
 * Chooses the presenter and the key source once, at construction, by whether standard output and
 * standard input are terminals. The two choices are independent: with output sent to a file, keys
 * can still come from the terminal.
 */
#include "screen/console.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "screen/terminal/terminal_capabilities.h"
#include "screen/terminal/terminal_keys.h"
#include "screen/terminal/terminal_presenter.h"
#include "screen/transcript_presenter.h"
#include "screen/typed_ahead_keys.h"

namespace tesselor {

Console::Console() {
  if (::isatty(STDOUT_FILENO)) {
    output_ = Output::Terminal;
    presenter_ = std::make_unique<TerminalPresenter>(STDOUT_FILENO, detectTerminalCapabilities());
  } else {
    presenter_ = std::make_unique<TranscriptPresenter>(STDOUT_FILENO);
  }
  if (::isatty(STDIN_FILENO)) {
    keys_ = std::make_unique<TerminalKeys>(STDIN_FILENO);
  } else {
    keys_ = std::make_unique<TypedAheadKeys>(STDIN_FILENO);
  }
}

Console::~Console() = default;

Adapter Console::adapter() {
  const char* adapter = std::getenv("TESSELOR_ADAPTER");
  // Only the exact "none" counts; "NONE" or an empty value gives Vga.
  return adapter == nullptr || std::string_view(adapter) != "none" ? Adapter::Vga : Adapter::TextOnly;
}

}  // namespace tesselor
