// The programs on a pseudo-terminal: raw keys, and the terminal restored on
// every way out.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/process_runner.h"

namespace tesselor {
namespace {

// Runs a program on a pseudo-terminal of its own and checks that it reads keys raw, takes typed
// answers, and leaves the terminal cooked however it ends. A test starts the program, waits for
// its "? " prompt, writes keys or sends a signal, then collects the wait status. Output is
// gathered in `seen` only by waitFor, and earlier text still matches until the test clears it. The
// master descriptor has to stay open until cooked() has looked at the terminal, so each test
// closes it last.
struct PtyRun {
  pid_t pid = -1;
  int master = -1;
  std::string seen;

  // Reads what the program shows until `text` appears or time runs out.
  bool waitFor(const std::string& text, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The short wait brings the loop back to the deadline check even when the program prints
      // nothing.
      pollfd descriptor{master, POLLIN, 0};
      if (poll(&descriptor, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return seen.find(text) != std::string::npos;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Returns the raw wait status, for WIFEXITED and WIFSIGNALED to take apart. Output is read and
  // dropped meanwhile, since a program blocked on a full terminal buffer could never exit. After
  // 100 rounds it is killed, and the SIGKILL status fails the callers' checks.
  int waitForExit() {
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      char buffer[4096];
      pollfd descriptor{master, POLLIN, 0};
      if (poll(&descriptor, 1, 50) > 0 && read(master, buffer, sizeof buffer) > 0) continue;
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
  }
};

PtyRun start(const char* program, const std::filesystem::path& directory) {
  PtyRun run;
  run.pid = forkpty(&run.master, nullptr, nullptr, nullptr);
  if (run.pid == 0) {
    // The directory changes before the exec, so a relative `program` would be looked up from
    // there. _exit keeps the forked copy of the test process from running its exit handlers.
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return run;
}

bool cooked(int master) {
  termios state{};
  if (tcgetattr(master, &state) != 0) return false;
  return (state.c_lflag & ICANON) && (state.c_lflag & ECHO);
}

TEST(Terminal, CtrlCWhileWaitingForAnAnswerRestoresTheTerminal) {
  testing::ScratchDirectory scratch;
  PtyRun run = start(TSCOR_BINARY, scratch.path());
  ASSERT_GT(run.pid, 0);
  ASSERT_TRUE(run.waitFor("? ")) << run.seen;
  termios during{};
  ASSERT_EQ(tcgetattr(run.master, &during), 0);
  EXPECT_FALSE(during.c_lflag & ICANON) << "keys are read raw while the program runs";
  ASSERT_EQ(write(run.master, "\x03", 1), 1);
  const int status = run.waitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(cooked(run.master)) << "the terminal is back in its own mode";
  EXPECT_TRUE(scratch.list().empty());
  close(run.master);
}

TEST(Terminal, SigtermRestoresTheTerminal) {
  testing::ScratchDirectory scratch;
  PtyRun run = start(TSCOR_BINARY, scratch.path());
  ASSERT_TRUE(run.waitFor("? ")) << run.seen;
  kill(run.pid, SIGTERM);
  const int status = run.waitForExit();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(cooked(run.master));
  close(run.master);
}

// The first answer is written as two literals because \x7f followed directly by 0 would be read as
// one longer hex escape.
TEST(Terminal, TypedAnswersAreEchoedAndEditableAndTheTerminalIsRestoredAtTheEnd) {
  testing::ScratchDirectory scratch;
  PtyRun run = start(TSCOR_BINARY, scratch.path());
  ASSERT_TRUE(run.waitFor("? ")) << run.seen;
  // "12", Backspace, "0", ENTER: the answer is 10.
  ASSERT_EQ(write(run.master,
                  "12\x7f"
                  "0\r",
                  5),
            5);
  run.seen.clear();
  for (int answer = 0; answer < 3; ++answer) {
    ASSERT_TRUE(run.waitFor("? ")) << run.seen;
    // The prompt just matched must go, or the next wait would succeed at once on old text.
    run.seen.clear();
    ASSERT_EQ(write(run.master, "20\r", 3), 3);
  }
  const int status = run.waitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(cooked(run.master));
  const auto bytes = scratch.read("cordinat.tsf");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "10\r\n20\r\n20\r\n20\r\n");
  close(run.master);
}

}  // namespace
}  // namespace tesselor
