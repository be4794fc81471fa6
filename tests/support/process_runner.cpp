/*
 * Starts a child process with its standard descriptors on pipes, then feeds and drains them in one
 * poll loop, so that a full pipe on one side cannot stall the other. The loop ends when both
 * output pipes reach their end or the deadline passes; only then is the child reaped and its
 * status worked out. The scratch directory gives such runs files to work on and deletes them in
 * its destructor.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

extern char** environ;

namespace tesselor::testing {

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory, const std::string& input,
                         const std::vector<std::string>& environment, int timeoutSeconds, int user,
                         const std::vector<int>& closed) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A pipe end may have taken a standard descriptor when the tests run
    // without one: close only the others.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd > 2) close(fd);
    }
    // From here on a relative program path is looked up from the new directory, since execv comes
    // later.
    if (chdir(directory.c_str()) != 0) _exit(126);
    for (int fd : closed) close(fd);
    // The group changes first: once root's user id is given up, setgid would be refused.
    if (user >= 0 && (setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0)) _exit(125);
    // putenv keeps the pointer, not a copy; the strings live until execv replaces the process.
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held its own copies of out[1] and err[1], the reads below would never see end
  // of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that ends before reading all its input then makes write fail, instead of a signal
  // killing the tests. The setting outlasts this call.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult result;
  std::size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  fcntl(in[1] >= 0 ? in[1] : out[0], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int count = 0;
    if (outOpen) fds[count++] = {out[0], POLLIN, 0};
    if (errOpen) fds[count++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[count++] = {in[1], POLLOUT, 0};
    // The 100 ms limit lets the deadline be checked even while the child is silent.
    poll(fds, static_cast<nfds_t>(count), 100);
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        // A non-blocking write may take only part of the input; `written` marks where the next one
        // resumes.
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Closing the pipe tells the child that its input has ended; after a failed write the rest
        // is dropped.
        if (n < 0 || written == input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      std::string& target = fds[i].fd == out[0] ? result.output : result.errors;
      if (n > 0) {
        target.append(buffer, static_cast<std::size_t>(n));
      } else {
        (fds[i].fd == out[0] ? outOpen : errOpen) = false;
      }
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // Output gathered so far is kept, and the status becomes 128 + 9 = 137.
      kill(pid, SIGKILL);
      break;
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ScratchDirectory::ScratchDirectory() {
  std::random_device random;
  path_ =
      std::filesystem::temp_directory_path() / ("tesselor-test-" + std::to_string(random()) + std::to_string(getpid()));
  std::filesystem::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // A test may have taken away the owner's rights, which would stop the removal. Errors are
  // ignored, as a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::vector<unsigned char>& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void ScratchDirectory::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary);
  file << bytes;
}

std::vector<unsigned char> ScratchDirectory::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ScratchDirectory::list() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tesselor::testing
