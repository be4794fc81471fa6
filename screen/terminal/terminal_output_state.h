#pragma once
// The terminal's output-side state that a presenter changes (the alternate
// screen, a hidden cursor) and that must be put back on every way out of the
// program: normal end, error, Ctrl-C, SIGTERM, hang-up.

namespace tesselor {

// Records that standard output's terminal now shows the alternate screen
// with the cursor hidden (or no longer does).
void noteAlternateScreen(int fd, bool active);

// Leaves the alternate screen and shows the cursor when a presenter left
// them so; does nothing otherwise. Safe inside a signal handler.
void restoreTerminalOutput();

// Makes Ctrl-C, SIGTERM, SIGHUP and SIGQUIT restore the terminal (output and
// keyboard) before the program ends by them, where no handler is set yet.
void restoreTerminalOnSignals();

}  // namespace tesselor
