#include "prepare/batch_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/current_directory.h"
#include "platform/reused_memory.h"
#include "prepare/prepare_error.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {
namespace {

// The batch's workers, for the signal handler: a signal that ends the run
// ends them too (each removes its own temporary file), and in a batch
// whose workers stop at safe points the run ends only once they have.
constexpr std::size_t kMostWorkers = 256;
volatile pid_t workerIds[kMostWorkers];
volatile sig_atomic_t awaitWorkersAtTheEnd = 0;

void stopWorkersAndStop(int signalNumber) {
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    if (workerIds[i] > 0) ::kill(workerIds[i], signalNumber);
  }
  for (std::size_t i = 0; awaitWorkersAtTheEnd != 0 && i < kMostWorkers; ++i) {
    if (workerIds[i] > 0) {
      while (::waitpid(workerIds[i], nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The ending signals get the handler, but one ignored when tessprep started
// stays ignored (`nohup tessprep ...` goes on after the terminal hangs up),
// in the workers too.
void handleEndingSignals(void (*handler)(int)) {
  for (const int signalNumber : kEndingSignals) {
    struct sigaction now {};
    if (::sigaction(signalNumber, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    ::signal(signalNumber, handler);
  }
}

// The ending signals not ignored: those held back while a worker starts
// and, at safe points, while it prepares a picture. (An ignored signal is
// never blocked: Linux keeps a blocked one pending even when ignored.)
sigset_t endingSignalsHandled() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : kEndingSignals) {
    struct sigaction now {};
    if (::sigaction(signalNumber, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&set, signalNumber);
  }
  return set;
}

std::size_t coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

// A picture's outcome on the pipe: this header, then the output and the
// error bytes.
struct FrameHeader {
  std::int32_t status;
  std::uint32_t outputSize;
  std::uint32_t errorsSize;
};

bool writeAll(int descriptor, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(descriptor, bytes + written, size - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// The next picture handed over; nothing once the batch has no more for it.
std::optional<std::uint64_t> readIndex(int descriptor) {
  std::uint64_t index = 0;
  auto* bytes = reinterpret_cast<char*>(&index);
  std::size_t filled = 0;
  while (filled < sizeof index) {
    const ssize_t count = ::read(descriptor, bytes + filled, sizeof index - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(count);
  }
  return index;
}

struct Worker {
  pid_t processId;
  int commands;  // the pictures handed over; -1 once it has no more
  int results;   // the outcomes it writes
  LibraryStart start;
  std::optional<std::size_t> picture;  // handed over, its outcome not yet in
  std::string bytes;                   // of outcomes not yet whole
};

bool writeOutcome(int results, int status, const std::string& outputBytes, const std::string& errorBytes) {
  const FrameHeader header{status, static_cast<std::uint32_t>(outputBytes.size()),
                           static_cast<std::uint32_t>(errorBytes.size())};
  return writeAll(results, &header, sizeof header) && writeAll(results, outputBytes.data(), outputBytes.size()) &&
         writeAll(results, errorBytes.data(), errorBytes.size());
}

// What a worker is handed, beside its pipes.
struct WorkerSetting {
  const PrepareInWorker& prepare;
  EndingSignals endingSignals;
  sigset_t handled;  // the ending signals not ignored
};

// The worker's side: picture after picture until the pipe ends or one
// fails (what a failure left behind in the library goes with the process).
// It dies with the batch (a batch killed by SIGKILL leaves no worker
// writing on). Each picture starts in the directory the worker started
// in, whichever one the last ended in. Started with the ending signals
// blocked.
[[noreturn]] void runWorker(const WorkerSetting& setting, pid_t parent, int commands, int results) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the batch ended before the line above
  for (std::size_t i = 0; i < kMostWorkers; ++i) workerIds[i] = 0;
  handleEndingSignals(SIG_DFL);
  keepFreedMemoryForReuse();  // a page freed by one picture is not faulted in again by the next
  const StartingDirectory start;
  for (;;) {
    // Between pictures an ending signal ends the worker at once.
    ::sigprocmask(SIG_UNBLOCK, &setting.handled, nullptr);
    const std::optional<std::uint64_t> index = readIndex(commands);
    if (!index) break;
    if (setting.endingSignals == EndingSignals::AtSafePoints) ::sigprocmask(SIG_BLOCK, &setting.handled, nullptr);
    std::ostringstream output;
    std::ostringstream errors;
    const int status = setting.prepare(static_cast<std::size_t>(*index), output, errors);
    if (!writeOutcome(results, status, output.str(), errors.str()) || status != 0 || !start.returnTo()) break;
  }
  ::_exit(0);
}

void closeCommands(Worker& worker) {
  if (worker.commands >= 0) ::close(worker.commands);
  worker.commands = -1;
}

// Starts a worker; nothing when the system has no process or pipe to
// spare (errno says why). It holds no end of the other workers' pipes, so
// that each sees its own end.
std::optional<Worker> startWorker(const WorkerSetting& setting, std::vector<Worker>& running, LibraryStart start) {
  int commands[2];
  int results[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return std::nullopt;
  if (::pipe2(results, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(commands[0]);
    ::close(commands[1]);
    errno = error;
    return std::nullopt;
  }
  // Held back from the fork until the worker is noted for the handler (and
  // in the worker until its own handling is in place).
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &setting.handled, &before);
  const pid_t parent = ::getpid();
  const pid_t processId = ::fork();
  if (processId == 0) {
    for (Worker& other : running) {
      closeCommands(other);
      ::close(other.results);
    }
    ::close(commands[1]);
    ::close(results[0]);
    runWorker(setting, parent, commands[0], results[1]);
  }
  const int error = errno;
  ::close(commands[0]);
  ::close(results[1]);
  for (std::size_t i = 0; processId > 0 && i < kMostWorkers; ++i) {
    if (workerIds[i] == 0) {
      workerIds[i] = processId;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (processId < 0) {
    ::close(commands[1]);
    ::close(results[0]);
    errno = error;
    return std::nullopt;
  }
  return Worker{processId, commands[1], results[0], start, std::nullopt, {}};
}

// Hands picture `index` to an idle worker. A worker gone before it could
// take the picture leaves it not prepared, as a worker gone while preparing
// it would (its end says why).
void handOver(Worker& worker, std::size_t index) {
  const std::uint64_t value = index;
  worker.picture = index;
  if (!writeAll(worker.commands, &value, sizeof value)) closeCommands(worker);
}

// The outcomes whole in the worker's bytes, taken out of them.
void takeOutcomes(Worker& worker, std::vector<std::optional<PictureOutcome>>& outcomes) {
  FrameHeader header{};
  while (worker.picture && worker.bytes.size() >= sizeof header) {
    std::memcpy(&header, worker.bytes.data(), sizeof header);
    const std::size_t end = sizeof header + header.outputSize + header.errorsSize;
    if (worker.bytes.size() < end) return;
    outcomes[*worker.picture] =
        PictureOutcome{header.status, worker.bytes.substr(sizeof header, header.outputSize),
                       worker.bytes.substr(sizeof header + header.outputSize, header.errorsSize)};
    // A worker ends after a failure: the next picture goes to a fresh one.
    if (header.status != 0) closeCommands(worker);
    worker.bytes.erase(0, end);
    worker.picture.reset();
  }
}

// A worker whose pipe has ended, waited for. One that ended with a picture
// in hand (a crash, a library's abort, the kernel's out-of-memory killer)
// leaves that picture not prepared.
void finishWorker(Worker& worker, const std::vector<std::string>& inputs,
                  std::vector<std::optional<PictureOutcome>>& outcomes) {
  closeCommands(worker);
  ::close(worker.results);
  int waitStatus = 0;
  while (::waitpid(worker.processId, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  for (std::size_t slot = 0; slot < kMostWorkers; ++slot) {
    if (workerIds[slot] == worker.processId) workerIds[slot] = 0;
  }
  if (!worker.picture) return;
  std::string how;
  if (WIFSIGNALED(waitStatus)) {
    const int signalNumber = WTERMSIG(waitStatus);
    how = "ended by signal " + std::to_string(signalNumber) + " (" + ::strsignal(signalNumber) + ")";
  } else {
    how = "its process ended before it was prepared (status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
  }
  outcomes[*worker.picture] =
      PictureOutcome{1, "", withControlGlyphs("tessprep: " + inputs[*worker.picture] + ": " + how) + "\n"};
}

// Waits until some worker has written or ended; each that ended leaves
// `running`.
void takeWorkersLines(std::vector<Worker>& running, const std::vector<std::string>& inputs,
                      std::vector<std::optional<PictureOutcome>>& outcomes) {
  std::vector<pollfd> waiting;
  for (const Worker& worker : running) waiting.push_back({worker.results, POLLIN, 0});
  if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) {
    throw PrepareError(std::string("cannot wait for the workers: ") + std::strerror(errno));
  }
  for (std::size_t i = running.size(); i-- > 0;) {
    if (waiting[i].revents == 0) continue;
    Worker& worker = running[i];
    char buffer[16384];
    const ssize_t count = ::read(worker.results, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count > 0) {
      worker.bytes.append(buffer, static_cast<std::size_t>(count));
      takeOutcomes(worker, outcomes);
      continue;
    }
    finishWorker(worker, inputs, outcomes);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The state of a batch between its waits.
struct Batch {
  const std::vector<std::string>& inputs;
  const std::vector<LibraryStart>& starts;
  const WorkerSetting& setting;
  std::size_t mostWorkers;
  std::vector<std::optional<PictureOutcome>> outcomes;
  std::vector<Worker> running;
  std::size_t nextPicture = 0;
};

std::size_t workersTakingPictures(const std::vector<Worker>& running) {
  return static_cast<std::size_t>(
      std::count_if(running.begin(), running.end(), [](const Worker& worker) { return worker.commands >= 0; }));
}

// Idle workers get the next pictures (a worker whose library started
// otherwise than the next picture needs, or with none left, leaves), and
// new workers start while there are cores and pictures for them. A system
// out of processes makes the batch go on with fewer workers; with none at
// all the picture is not prepared.
void handOutPictures(Batch& batch) {
  for (Worker& worker : batch.running) {
    if (worker.commands < 0 || worker.picture) continue;
    if (batch.nextPicture < batch.inputs.size() && worker.start == batch.starts[batch.nextPicture]) {
      handOver(worker, batch.nextPicture++);
    } else {
      closeCommands(worker);
    }
  }
  while (workersTakingPictures(batch.running) < batch.mostWorkers && batch.nextPicture < batch.inputs.size()) {
    const std::size_t index = batch.nextPicture;
    std::optional<Worker> worker = startWorker(batch.setting, batch.running, batch.starts[index]);
    if (!worker) {
      if (!batch.running.empty()) return;  // again once a worker has ended
      batch.outcomes[index] =
          PictureOutcome{1, "",
                         withControlGlyphs("tessprep: " + batch.inputs[index] +
                                           ": cannot start a process for it: " + std::strerror(errno)) +
                             "\n"};
      ++batch.nextPicture;
      continue;
    }
    batch.running.push_back(std::move(*worker));
    handOver(batch.running.back(), batch.nextPicture++);
  }
}

}  // namespace

void endIfEndingSignalHeld(const std::function<void()>& discard) {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return;
  for (const int signalNumber : kEndingSignals) {
    if (sigismember(&pending, signalNumber) != 1) continue;
    discard();
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, signalNumber);
    ::signal(signalNumber, SIG_DFL);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
    ::_exit(128 + signalNumber);  // not reached: the signal ends the process
  }
}

std::vector<PictureOutcome> runInWorkers(const std::vector<std::string>& inputs,
                                         const std::vector<LibraryStart>& starts, const PrepareInWorker& prepare,
                                         const TakeOutcome& take, EndingSignals endingSignals) {
  const WorkerSetting setting{prepare, endingSignals, endingSignalsHandled()};
  Batch batch{inputs, starts, setting, std::min({coresAvailable(), inputs.size(), kMostWorkers}), {}, {}, 0};
  batch.outcomes.resize(inputs.size());
  awaitWorkersAtTheEnd = endingSignals == EndingSignals::AtSafePoints ? 1 : 0;
  handleEndingSignals(stopWorkersAndStop);
  std::size_t nextTaken = 0;
  while (nextTaken < inputs.size() || !batch.running.empty()) {
    handOutPictures(batch);
    if (!batch.running.empty()) takeWorkersLines(batch.running, inputs, batch.outcomes);
    for (; nextTaken < inputs.size() && batch.outcomes[nextTaken]; ++nextTaken) {
      take(nextTaken, *batch.outcomes[nextTaken]);
    }
  }
  handleEndingSignals(SIG_DFL);
  std::vector<PictureOutcome> outcomes;
  for (std::optional<PictureOutcome>& outcome : batch.outcomes) outcomes.push_back(std::move(*outcome));
  return outcomes;
}

}  // namespace tesselor::prepare
