#include "prepare/icon_set_run.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/ascii_case.h"
#include "platform/folder_publisher.h"
#include "prepare/output_name.h"
#include "prepare/prepare_error.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {
namespace {

void sayLine(std::ostream& stream, const std::string& line) { stream << withControlGlyphs(line) << '\n'; }

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stemOf(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// --- Workers -----------------------------------------------------------------

// The batch's workers, for the signal handler: a signal that ends the run
// is passed to them, and the run ends only when they have (each removes its
// temporary folder first).
constexpr std::size_t kMostWorkers = 256;
volatile pid_t workerIds[kMostWorkers];

void stopWorkersAndStop(int signalNumber) {
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    if (workerIds[i] > 0) ::kill(workerIds[i], signalNumber);
  }
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    if (workerIds[i] > 0) {
      while (::waitpid(workerIds[i], nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

std::size_t coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

// What a worker hands back: records separated by byte 0, the first "ok
// ICONS FILES" or "failed", then "w" and a warning, or "e" and the failure.
std::string workerReport(const char* programName, const PrepareOptions& options, const IconSetPlan& plan,
                         const std::string& directory) {
  try {
    const IconSetResult result = makeIconSet(programName, options, plan, directory);
    std::string report = "ok " + std::to_string(result.icons) + " " + std::to_string(result.files);
    for (const std::string& warning : result.warnings) report += std::string(1, '\0') + "w" + warning;
    return report;
  } catch (const PrepareError& error) {
    return std::string("failed") + '\0' + "e" + error.what();
  } catch (const std::bad_alloc&) {
    return std::string("failed") + '\0' + "e" + plan.input + ": out of memory";
  }
}

[[noreturn]] void runWorker(const char* programName, const PrepareOptions& options, const IconSetPlan& plan,
                            const std::string& directory, int writing) {
  for (std::size_t i = 0; i < kMostWorkers; ++i) workerIds[i] = 0;
  // Forked with the signals held back, which they stay until the worker
  // can stop with nothing half made.
  for (const int signalNumber : kHeldSignals) ::signal(signalNumber, SIG_DFL);
  const std::string bytes = workerReport(programName, options, plan, directory);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(writing, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    written += static_cast<std::size_t>(count);
  }
  ::_exit(bytes.starts_with("ok") ? 0 : 1);
}

struct Worker {
  std::size_t picture;
  pid_t processId;
  int reading;
  std::string bytes;
};

// Forks the worker of plans[picture], with the signals held back from
// the fork on, and notes it for the signal handler.
Worker startWorker(const char* programName, const PrepareOptions& options, const std::vector<IconSetPlan>& plans,
                   std::size_t picture, const std::string& directory) {
  int ends[2];
  if (::pipe(ends) != 0) throw PrepareError(std::string("cannot start a worker: ") + std::strerror(errno));
  sigset_t held, before;
  sigemptyset(&held);
  for (const int signalNumber : kHeldSignals) sigaddset(&held, signalNumber);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  const pid_t processId = ::fork();
  if (processId == 0) {
    ::close(ends[0]);
    runWorker(programName, options, plans[picture], directory, ends[1]);
  }
  ::close(ends[1]);
  if (processId > 0) {
    for (std::size_t i = 0; i < kMostWorkers; ++i) {
      if (workerIds[i] == 0) {
        workerIds[i] = processId;
        break;
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (processId < 0) throw PrepareError(std::string("cannot start a worker: ") + std::strerror(errno));
  return {picture, processId, ends[0], {}};
}

struct FinishedWorker {
  Worker worker;
  int waitStatus;
};

// Waits until some worker has written more or ended; returns those that
// ended (reaped), taking them out of `running`.
std::vector<FinishedWorker> awaitWorkers(std::vector<Worker>& running) {
  std::vector<FinishedWorker> finished;
  std::vector<pollfd> waiting;
  for (const Worker& worker : running) waiting.push_back({worker.reading, POLLIN, 0});
  if (::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) {
    throw PrepareError(std::string("cannot wait for the workers: ") + std::strerror(errno));
  }
  for (std::size_t i = running.size(); i-- > 0;) {
    if (waiting[i].revents == 0) continue;
    Worker& worker = running[i];
    char buffer[4096];
    const ssize_t count = ::read(worker.reading, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count > 0) {
      worker.bytes.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    ::close(worker.reading);
    int waitStatus = 0;
    while (::waitpid(worker.processId, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    for (std::size_t slot = 0; slot < kMostWorkers; ++slot) {
      if (workerIds[slot] == worker.processId) workerIds[slot] = 0;
    }
    finished.push_back({std::move(worker), waitStatus});
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return finished;
}

struct Outcome {
  bool made = false;
  int icons = 0;
  int files = 0;
};

// --- Progress and the end ------------------------------------------------------

// A line cut to the terminal's width less one column, so that it never
// wraps and the next one can take its place; counted in characters of
// UTF-8.
std::string fittedToWidth(const std::string& line) {
  winsize window{};
  const std::size_t columns =
      ::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 1 ? window.ws_col - 1u : 79u;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte & 0xC0) != 0x80 && ++characters > columns) return line.substr(0, i);
  }
  return line;
}

class Progress {
 public:
  Progress(std::ostream& errors, std::size_t total, bool quiet)
      : errors_(errors), total_(total), quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}
  // A line that stays (a warning, a failure), above the line in place.
  void say(const std::string& line) {
    clear();
    sayLine(errors_, line);
    errors_.flush();
  }
  void pictureDone(std::size_t done, const std::string& name) {
    if (quiet_) return;
    const std::string line = "tessprep: " + std::to_string(done) + " of " + std::to_string(total_) + ": " + name;
    if (terminal_) {
      errors_ << "\r\x1b[K" << fittedToWidth(withControlGlyphs(line)) << std::flush;
      shown_ = true;
    } else {
      sayLine(errors_, line);
      errors_.flush();
    }
  }
  void clear() {
    if (shown_) errors_ << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& errors_;
  std::size_t total_;
  bool quiet_;
  bool terminal_;
  bool shown_ = false;
};

std::string plural(long count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// One worker's report, told as it comes.
Outcome takeReport(const Worker& worker, int waitStatus, const IconSetPlan& plan, const PrepareOptions& options,
                   Progress& progress) {
  Outcome outcome;
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at <= worker.bytes.size() && !worker.bytes.empty()) {
    const std::size_t end = worker.bytes.find('\0', at);
    records.push_back(worker.bytes.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  const bool exited = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
  if (exited && !records.empty() && records[0].starts_with("ok ")) {
    outcome.made = true;
    const std::size_t blank = records[0].find(' ', 3);
    outcome.icons = std::stoi(records[0].substr(3, blank - 3));
    outcome.files = std::stoi(records[0].substr(blank + 1));
  }
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].starts_with("w") && !options.quiet) progress.say("tessprep: warning: " + records[i].substr(1));
    if (records[i].starts_with("e")) progress.say("tessprep: " + records[i].substr(1));
  }
  if (!outcome.made && records.size() < 2) {
    const std::string how = WIFSIGNALED(waitStatus) ? "ended by signal " + std::to_string(WTERMSIG(waitStatus))
                                                    : "ended with status " + std::to_string(WEXITSTATUS(waitStatus));
    progress.say("tessprep: " + plan.input + ": " + how);
  }
  return outcome;
}

void reportEnd(const PrepareOptions& options, const std::vector<IconSetPlan>& plans,
               const std::vector<Outcome>& outcomes, const std::string& directory, std::ostream& output,
               std::ostream& errors) {
  long made = 0, icons = 0, files = 0;
  std::string failed;
  std::size_t failures = 0;
  const IconSetPlan* only = nullptr;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (!outcomes[i].made) {
      failed += (failed.empty() ? "" : ", ") + plans[i].input;
      ++failures;
      continue;
    }
    ++made;
    icons += outcomes[i].icons;
    files += outcomes[i].files;
    only = &plans[i];
  }
  const std::string prefix = directory == "." ? "" : directory + (directory.back() == '/' ? "" : "/");
  if (!options.quiet && made > 0) {
    const std::string where = made == 1 ? "in " + prefix + only->folder + "/"
                                        : "in " + plural(made, "folder") + " in " +
                                              (prefix.empty() ? std::string("the current directory") : prefix);
    sayLine(output, "tessprep: " + plural(made, "picture") + ", " + plural(icons, "icon") + ", " +
                        plural(files, "file") + " " + where);
  }
  if (failures > 0) {
    sayLine(errors, "tessprep: " + std::to_string(failures) + " of " + std::to_string(plans.size()) +
                        " pictures not made into icons: " + failed);
  }
}

}  // namespace

std::vector<IconSetPlan> planIconSets(const std::vector<std::string>& inputs) {
  std::vector<IconSetPlan> plans;
  std::vector<std::string> taken;  // in capitals
  for (const std::string& input : inputs) {
    std::string stem = stemOf(fileNameOf(input));
    if (stem.empty() || stem == "." || stem == "..") stem = "picture";
    std::string folder = stem;
    for (int number = 2; std::find(taken.begin(), taken.end(), asciiUpper(folder)) != taken.end(); ++number) {
      folder = stem + "-" + std::to_string(number);
    }
    taken.push_back(asciiUpper(folder));
    plans.push_back({input, folder, defaultBaseName(input)});
  }
  return plans;
}

int runIconSets(const char* programName, const PrepareOptions& options, std::ostream& output, std::ostream& errors) {
  const std::string directory = options.outputDirectory.empty() ? "." : options.outputDirectory;
  try {
    if (!options.outputDirectory.empty()) makeDirectories(options.outputDirectory);
  } catch (const FolderError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    return 1;
  }
  removeAbandonedFolders(directory);
  const std::vector<IconSetPlan> plans = planIconSets(options.inputs);
  std::vector<Outcome> outcomes(plans.size());
  Progress progress(errors, plans.size(), options.quiet);
  // A folder that is there is refused before its picture is read.
  std::vector<std::size_t> toMake;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const FolderPresence presence = folderPresence(directory, plans[i].folder);
    const std::string shown = (directory == "." ? "" : directory + "/") + plans[i].folder + "/";
    if (presence == FolderPresence::NotAFolder) {
      progress.say("tessprep: " + shown + ": exists and is not a folder; it is left as it is");
    } else if (presence == FolderPresence::Folder && !options.force) {
      progress.say("tessprep: " + shown + ": exists; give --force to replace it");
    } else if (presence == FolderPresence::Folder && folderHolds(directory, plans[i].folder, plans[i].input)) {
      progress.say("tessprep: " + shown + ": holds the picture " + plans[i].input + "; it is not replaced");
    } else {
      toMake.push_back(i);
    }
  }
  const std::size_t workers = std::max<std::size_t>(1, std::min({coresAvailable(), toMake.size(), kMostWorkers}));
  std::vector<Worker> running;
  std::size_t next = 0, done = plans.size() - toMake.size();
  for (const int signalNumber : kHeldSignals) ::signal(signalNumber, stopWorkersAndStop);
  output.flush();
  errors.flush();
  while (next < toMake.size() || !running.empty()) {
    while (running.size() < workers && next < toMake.size()) {
      const std::size_t picture = toMake[next++];
      running.push_back(startWorker(programName, options, plans, picture, directory));
    }
    for (const FinishedWorker& finished : awaitWorkers(running)) {
      outcomes[finished.worker.picture] =
          takeReport(finished.worker, finished.waitStatus, plans[finished.worker.picture], options, progress);
      progress.pictureDone(++done, plans[finished.worker.picture].folder + "/");
    }
  }
  for (const int signalNumber : kHeldSignals) ::signal(signalNumber, SIG_DFL);
  progress.clear();
  reportEnd(options, plans, outcomes, directory, output, errors);
  for (const Outcome& outcome : outcomes) {
    if (!outcome.made) return 1;
  }
  return 0;
}

}  // namespace tesselor::prepare
