#pragma once
// The one owner of the terminal's state that the programs change and must put
// back: the keyboard's mode (raw while the programs read keys), the alternate
// screen with its hidden cursor, and the signal handlers that restore both.
//
// The state lives where a signal handler can reach it; it is the one piece of
// process-wide state the programs keep. On every signal whose default ends
// the program (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, an
// abort such as an out-of-memory one, ...) the terminal is restored and the
// program then ends by that signal as it would have. On Ctrl-Z (SIGTSTP) the
// terminal is restored and the program stops; when it continues (SIGCONT,
// `fg`) raw mode and the alternate screen are taken again and a redraw of
// everything is asked for.

#include <termios.h>

namespace tesselor::terminal_session {

// The keyboard on `fd`: `saved` is put back on every way out, `raw` taken
// again after a stop. Installs the signal handlers.
void enterRawInput(int fd, const termios& saved, const termios& raw);
// Puts the keyboard's saved mode back (safe inside a signal handler).
void restoreInput();

enum class AlternateScreen { Shown, Left };

// Standard output's terminal now shows the alternate screen with the cursor
// hidden (Shown), or no longer does (Left). Showing installs the signal
// handlers.
void noteAlternateScreen(int fd, AlternateScreen state);
// Leaves the alternate screen and shows the cursor when a presenter left
// them so (safe inside a signal handler).
void restoreOutput();

// A change of the window's size is to be drawn at once.
void watchWindowSize();
// True once after the window changed size or the program continued from a
// stop: the presenter then draws everything again.
bool takeRedrawRequest();
// True once after the program continued from a stop (also taken by
// takeRedrawRequest's caller when it draws everything anyway).
bool takeContinued();

}  // namespace tesselor::terminal_session
