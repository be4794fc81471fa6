#pragma once
// Runs a real binary on a pseudo-terminal of its own (its standard input,
// output and error all the terminal), typing nothing, and collects what it
// showed: the counterpart of runProgram for a run that sees a terminal.
// Header-only: the test binaries link libutil for forkpty.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process_runner.h"

namespace tesselor::testing {

// `program` with `arguments` in `directory` on an 80 x 25 terminal of type
// xterm-256color, with the extra environment settings `environment`
// (NAME=value). `output` gets everything shown; `errors` stays empty (the
// terminal shows them). Killed after `timeoutSeconds`.
inline ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& directory,
                                   const std::vector<std::string>& environment = {}, int timeoutSeconds = 60) {
  ProcessResult result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    for (const std::string& setting : environment) {
      const std::size_t equals = setting.find('=');
      if (equals != std::string::npos) setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd descriptor{master, POLLIN, 0};
    if (poll(&descriptor, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(master, buffer, sizeof buffer);
    if (count <= 0) break;  // EIO once the program and its terminal are gone
    result.output.append(buffer, static_cast<std::size_t>(count));
  }
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(20000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace tesselor::testing
