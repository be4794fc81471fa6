#include "screen/terminal/terminal_session.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace tesselor::terminal_session {
namespace {

struct Saved {
  std::atomic<int> inputFd{-1};  // -1 while the keyboard is not raw
  termios input{};
  termios raw{};
  std::atomic<int> alternateScreenFd{-1};  // -1 while the normal screen shows
  std::atomic<bool> redraw{false};
  std::atomic<bool> continued{false};
  std::atomic<bool> handlersInstalled{false};
};
Saved gSaved;

// The signals whose default action ends the program (SIGKILL and SIGSTOP
// cannot be caught). A signal that already has a handler, or is ignored
// (SIGPIPE in the programs), is left as it is.
constexpr int kEndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGSYS,  SIGSTKFLT, SIGIO,   SIGPWR};

void writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

template <std::size_t N>
void writeText(int fd, const char (&text)[N]) {
  writeAll(fd, text, N - 1);
}

void onEndingSignal(int signal) {
  const bool hadInput = gSaved.inputFd.load() >= 0;
  restoreOutput();
  restoreInput();
  // The prompt of the shell starts on a line of its own, in its colours.
  if (hadInput) writeText(STDOUT_FILENO, "\x1b[0m\x1b[?25h\r\n");
  // SA_RESETHAND made the action the default again: the program ends by the
  // signal, as it would have without the handler.
  ::raise(signal);
}

void install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, nullptr);
}

void onStop(int) {
  const int savedErrno = errno;
  const int screenFd = gSaved.alternateScreenFd.load();
  if (screenFd >= 0) writeText(screenFd, "\x1b[0m\x1b[?25h\x1b[?1049l");
  const int inputFd = gSaved.inputFd.load();
  if (inputFd >= 0) ::tcsetattr(inputFd, TCSANOW, &gSaved.input);
  // Stops for real, by the default action; returns when continued.
  install(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  install(SIGTSTP, onStop, 0);
  if (inputFd >= 0 && gSaved.inputFd.load() >= 0) ::tcsetattr(inputFd, TCSANOW, &gSaved.raw);
  if (screenFd >= 0 && gSaved.alternateScreenFd.load() >= 0) writeText(screenFd, "\x1b[?1049h\x1b[?25l");
  gSaved.continued = true;
  gSaved.redraw = true;
  errno = savedErrno;
}

void onContinue(int) {
  // Also after a stop by SIGSTOP, which no handler sees: the shell may have
  // put its own mode back meanwhile.
  const int savedErrno = errno;
  const int inputFd = gSaved.inputFd.load();
  if (inputFd >= 0) ::tcsetattr(inputFd, TCSANOW, &gSaved.raw);
  gSaved.continued = true;
  gSaved.redraw = true;
  errno = savedErrno;
}

void onWindowChange(int) { gSaved.redraw = true; }

void installHandlers() {
  if (gSaved.handlersInstalled.exchange(true)) return;
  for (int signal : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) continue;
    install(signal, onEndingSignal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  }
  // No SA_RESTART: a wait for a key ends, so the redraw comes at once.
  struct sigaction current {};
  if (::sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) install(SIGTSTP, onStop, 0);
  install(SIGCONT, onContinue, 0);
}

}  // namespace

void enterRawInput(int fd, const termios& saved, const termios& raw) {
  gSaved.input = saved;
  gSaved.raw = raw;
  gSaved.inputFd = fd;
  installHandlers();
}

void restoreInput() {
  const int fd = gSaved.inputFd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &gSaved.input);
}

void noteAlternateScreen(int fd, AlternateScreen state) {
  const bool shown = state == AlternateScreen::Shown;
  gSaved.alternateScreenFd = shown ? fd : -1;
  if (shown) installHandlers();
}

void restoreOutput() {
  const int fd = gSaved.alternateScreenFd.exchange(-1);
  if (fd >= 0) writeText(fd, "\x1b[0m\x1b[?25h\x1b[?1049l");
}

void watchWindowSize() { install(SIGWINCH, onWindowChange, 0); }

bool takeRedrawRequest() { return gSaved.redraw.exchange(false); }

bool takeContinued() { return gSaved.continued.exchange(false); }

}  // namespace tesselor::terminal_session
