#include "screen/terminal/terminal_output_state.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "screen/terminal/terminal_keys.h"

namespace tesselor {
namespace {

// Reachable from a signal handler; the one piece of process-wide state the
// presenter keeps.
std::atomic<int> gAlternateScreenFd{-1};

void onSignal(int signal) {
  restoreTerminalOutput();
  restoreTerminal();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void noteAlternateScreen(int fd, bool active) { gAlternateScreenFd = active ? fd : -1; }

void restoreTerminalOutput() {
  const int fd = gAlternateScreenFd.exchange(-1);
  if (fd < 0) return;
  static const char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
  if (::write(fd, kLeave, sizeof kLeave - 1) < 0) {
  }
}

void restoreTerminalOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) continue;
    if (current.sa_handler != SIG_DFL) continue;  // the keyboard's handler restores both
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace tesselor
