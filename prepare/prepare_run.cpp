#include "prepare/prepare_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/input_kind.h"
#include "platform/output_place.h"
#include "prepare/display_targets.h"
#include "prepare/gif87_encoder.h"
#include "prepare/icon_set_run.h"
#include "prepare/next_step.h"
#include "prepare/output_name.h"
#include "prepare/output_plan.h"
#include "prepare/palette_mapping.h"
#include "prepare/picture_loader.h"
#include "prepare/prepare_error.h"
#include "prepare/prepare_options.h"
#include "prepare/replacing_file.h"
#include "screen/code_page_437.h"

namespace tesselor::prepare {
namespace {

// Every line reaches the terminal with its control bytes shown as glyphs.
void sayLine(std::ostream& stream, const std::string& line) { stream << withControlGlyphs(line) << '\n'; }

void printSummary(const PrepareOptions& options, const PlannedPicture& planned, const IndexedPicture& picture,
                  bool batch, std::ostream& output) {
  const DisplayTarget& target = displayTarget(options.mode);
  const std::string size = std::to_string(picture.width) + " x " + std::to_string(picture.height);
  if (batch) {
    sayLine(output, planned.output + ": " + size + " (" + planned.input +
                        "); next: " + nextCommand(options, planned.output, picture));
    return;
  }
  sayLine(output, planned.output + ": " + size + ", " +
                      (options.palette == PaletteChoice::Reference ? "reference colours" : "its own colours") +
                      ", for mode " + std::to_string(options.mode) + " (" + std::to_string(target.screenWidth) + " x " +
                      std::to_string(target.screenHeight) + "); tesselor scans 0,0 to " +
                      std::to_string(target.scanRight) + "," + std::to_string(target.scanBottom) + " by default");
  sayLine(output, nextCommand(options, planned.output, picture));
}

// One picture, start to end. Throws PrepareError.
void preparePicture(const char* programName, const PrepareOptions& options, const PlannedPicture& planned, bool batch,
                    std::ostream& output, std::ostream& errors) {
  if (!planned.failure.empty()) throw PrepareError(planned.failure);
  if (!options.quiet) {
    for (const std::string& note : planned.notes) sayLine(errors, "tessprep: warning: " + note);
    if (!options.output.empty()) {
      if (const auto warning = outputNameWarning(planned.output)) sayLine(errors, "tessprep: warning: " + *warning);
    }
  }
  const Existing existing = options.force ? Existing::Replace : Existing::Refuse;
  // Before any work: a picture that could not be written is not read.
  checkPlannedPlace(planned, existing);
  ImageLibrary library(programName, planned.input);
  RgbaPicture picture;
  IndexedPicture indexed;
  if (options.palette == PaletteChoice::Reference) {
    // Each band is remapped while the next one decodes.
    ReferenceMapper mapper(options.mode, options.dither);
    loadPicture(planned.input, fitRequestFor(options), options.background, picture,
                [&](const RgbaPicture& loaded, int top, int bottom) { mapper.startBand(loaded, top, bottom); });
    indexed = mapper.finish();
  } else {
    loadPicture(planned.input, fitRequestFor(options), options.background, picture, {});
    indexed = quantisePicture(picture, displayTarget(options.mode).pictureColours, options.dither);
  }
  if (!options.quiet) {
    for (const std::string& warning : picture.warnings) {
      sayLine(errors, "tessprep: warning: " + planned.input + ": " + warning);
    }
  }
  // The name is checked again as the file takes it: a run side by side may
  // have taken names since.
  const PlannedPicture written = publishPicture(planned, encodeGif87(indexed), existing);
  if (!options.quiet) {
    for (std::size_t i = planned.notes.size(); i < written.notes.size(); ++i) {
      sayLine(errors, "tessprep: warning: " + written.notes[i]);
    }
    printSummary(options, written, indexed, batch, output);
  }
}

// Runs one picture, its failure reported on `errors`; 0 or 1.
int prepareReporting(const char* programName, const PrepareOptions& options, const PlannedPicture& planned, bool batch,
                     std::ostream& output, std::ostream& errors) {
  try {
    preparePicture(programName, options, planned, batch, output, errors);
    return 0;
  } catch (const PrepareError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
  } catch (const std::bad_alloc&) {
    sayLine(errors, "tessprep: " + planned.input + ": out of memory");
  } catch (const std::system_error& error) {
    // A thread the system would not start (a process or memory limit).
    sayLine(errors, "tessprep: " + planned.input + ": out of system resources: " + error.what());
  }
  return 1;
}

// The batch's workers, for the signal handler: a signal that ends the run
// ends them too (each removes its own temporary file).
constexpr std::size_t kMostWorkers = 256;
volatile pid_t workerIds[kMostWorkers];

void stopWorkersAndStop(int signalNumber) {
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    if (workerIds[i] > 0) ::kill(workerIds[i], signalNumber);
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

std::size_t coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  return static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

struct Outcome {
  int status = 0;
  std::string output;
  std::string errors;
};

struct Worker {
  std::size_t picture;
  pid_t processId;
  int reading;  // the pipe it writes its lines into
  std::string bytes;
};

// The worker's side: the picture, its lines written into the pipe, then the
// end with its status. It dies with the batch (a batch killed by SIGKILL
// leaves no worker writing on).
[[noreturn]] void runWorker(const char* programName, const PrepareOptions& options, const PlannedPicture& planned,
                            bool batch, pid_t parent, int writing) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the batch ended before the line above
  for (std::size_t i = 0; i < kMostWorkers; ++i) workerIds[i] = 0;
  handleEndingSignals(SIG_DFL);
  std::ostringstream pictureOutput;
  std::ostringstream pictureErrors;
  const int status = prepareReporting(programName, options, planned, batch, pictureOutput, pictureErrors);
  const std::string bytes = pictureOutput.str() + '\0' + pictureErrors.str();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(writing, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    written += static_cast<std::size_t>(count);
  }
  ::_exit(status);
}

// Starts the worker of picture `index`; nothing when the system has no
// process or pipe to spare (errno says why).
std::optional<Worker> startWorker(const char* programName, const PrepareOptions& options,
                                  const std::vector<PlannedPicture>& plan, std::size_t index) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = ::getpid();
  const pid_t processId = ::fork();
  if (processId < 0) {
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    errno = error;
    return std::nullopt;
  }
  if (processId == 0) {
    ::close(ends[0]);
    runWorker(programName, options, plan[index], plan.size() > 1, parent, ends[1]);
  }
  ::close(ends[1]);
  for (std::size_t i = 0; i < kMostWorkers; ++i) {
    if (workerIds[i] == 0) {
      workerIds[i] = processId;
      break;
    }
  }
  return Worker{index, processId, ends[0], {}};
}

// A worker whose pipe has ended: its lines and how it ended. One that died
// (a library's abort, the kernel's out-of-memory killer) is a picture not
// prepared.
Outcome finishWorker(Worker& worker, const PlannedPicture& planned) {
  ::close(worker.reading);
  int waitStatus = 0;
  while (::waitpid(worker.processId, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  for (std::size_t slot = 0; slot < kMostWorkers; ++slot) {
    if (workerIds[slot] == worker.processId) workerIds[slot] = 0;
  }
  Outcome outcome;
  const std::size_t split = worker.bytes.find('\0');
  outcome.output = worker.bytes.substr(0, split);
  if (split != std::string::npos) outcome.errors = worker.bytes.substr(split + 1);
  if (WIFEXITED(waitStatus)) {
    outcome.status = WEXITSTATUS(waitStatus);
  } else {
    outcome.status = 1;
    const int signalNumber = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    outcome.errors += withControlGlyphs("tessprep: " + planned.input + ": ended by signal " +
                                        std::to_string(signalNumber) + " (" + ::strsignal(signalNumber) + ")") +
                      "\n";
  }
  return outcome;
}

// Waits until some worker has written or ended; each that ended leaves
// `running` with its outcome stored.
void takeWorkersLines(std::vector<Worker>& running, const std::vector<PlannedPicture>& plan,
                      std::vector<std::optional<Outcome>>& outcomes) {
  std::vector<pollfd> waiting;
  for (const Worker& worker : running) waiting.push_back({worker.reading, POLLIN, 0});
  if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), -1) < 0 && errno != EINTR) {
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
    outcomes[worker.picture] = finishWorker(worker, plan[worker.picture]);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The end of a batch of more than one picture: the failures, listed.
int batchStatus(const std::vector<PlannedPicture>& plan, const std::vector<std::optional<Outcome>>& outcomes,
                std::ostream& errors) {
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    if (outcomes[i]->status != 0) failed.push_back(plan[i].input);
  }
  if (failed.empty()) return 0;
  if (plan.size() == 1) return 1;
  std::string list;
  for (const std::string& input : failed) list += (list.empty() ? "" : ", ") + input;
  sayLine(errors, "tessprep: " + std::to_string(failed.size()) + " of " + std::to_string(plan.size()) +
                      " pictures not prepared: " + list);
  return 1;
}

// Each picture in a process of its own (one picture too), as many side by
// side as there are cores; the process was started before libvips, so each
// starts it afresh and nothing (warnings, memory, a crash, a library's
// abort) passes from one picture to the next or takes the run down. Their
// lines are printed in the order of the pictures. A system out of
// processes makes the batch go on with fewer workers; with none at all the
// picture is not prepared.
int runBatch(const char* programName, const PrepareOptions& options, const std::vector<PlannedPicture>& plan,
             std::ostream& output, std::ostream& errors) {
  const std::size_t workers = std::min({coresAvailable(), plan.size(), kMostWorkers});
  std::vector<std::optional<Outcome>> outcomes(plan.size());
  std::vector<Worker> running;
  std::size_t nextPicture = 0;
  std::size_t nextPrinted = 0;
  handleEndingSignals(stopWorkersAndStop);
  output.flush();
  errors.flush();
  while (nextPrinted < plan.size()) {
    while (running.size() < workers && nextPicture < plan.size()) {
      std::optional<Worker> worker = startWorker(programName, options, plan, nextPicture);
      if (worker) {
        running.push_back(std::move(*worker));
      } else if (running.empty()) {
        outcomes[nextPicture] = Outcome{1, "",
                                        withControlGlyphs("tessprep: " + plan[nextPicture].input +
                                                          ": cannot start a process for it: " + std::strerror(errno)) +
                                            "\n"};
      } else {
        break;  // again once a worker has ended
      }
      ++nextPicture;
    }
    takeWorkersLines(running, plan, outcomes);
    for (; nextPrinted < plan.size() && outcomes[nextPrinted]; ++nextPrinted) {
      errors << outcomes[nextPrinted]->errors << std::flush;
      output << outcomes[nextPrinted]->output << std::flush;
    }
  }
  handleEndingSignals(SIG_DFL);
  return batchStatus(plan, outcomes, errors);
}

// One file named twice (also through another spelling or a hard link):
// the command line is taken for a slip, such as an output meant but not
// ending in .GIF.
void refuseRepeatedInputs(const std::vector<std::string>& inputs) {
  std::map<FileIdentity, std::string> seen;
  for (const std::string& input : inputs) {
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) continue;
    const auto [at, added] = seen.emplace(*identity, input);
    if (!added) {
      throw UsageError(input + " and " + at->second +
                       " are the same file: one picture is named twice (an output is named with .GIF)");
    }
  }
}

}  // namespace

int runPrepare(const char* programName, const std::vector<std::string>& arguments, std::ostream& output,
               std::ostream& errors) {
  try {
    const PrepareOptions options = parseCommandLine(arguments);
    if (options.request == Request::Help) {
      output << kUsageText;
      return 0;
    }
    if (options.request == Request::Version) {
      output << "tessprep " << TESSPREP_VERSION << "\n";
      return 0;
    }
    refuseRepeatedInputs(options.inputs);
    if (options.icons) return runIconSets(programName, options, output, errors);
    if (!options.outputDirectory.empty()) makeOutputDirectory(options.outputDirectory);
    const std::vector<PlannedPicture> plan = planOutputs(options);
    return runBatch(programName, options, plan, output, errors);
  } catch (const UsageError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    errors << "Try 'tessprep --help' for more information.\n";
    return 2;
  } catch (const PrepareError& error) {
    sayLine(errors, std::string("tessprep: ") + error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    errors << "tessprep: out of memory\n";
    return 1;
  }
}

}  // namespace tesselor::prepare
