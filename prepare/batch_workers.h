#pragma once
// BatchWorkers: the pictures of a batch prepared in worker processes, as
// many side by side as there are cores. A worker starts libvips once and
// prepares picture after picture, each handed to it over its pipe, so a
// batch pays a process and a library start-up per core, not per picture.
// A picture's failure ends its worker (the next picture gets a fresh one),
// and so does a crash or a library's abort, which fails only the picture
// being prepared. Workers die with the batch; ending signals stop them.
// The current directory is each worker's own.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "prepare/library_start.h"

namespace tesselor::prepare {

struct PictureOutcome {
  int status = 0;  // 0 prepared, else not
  std::string output;
  std::string errors;
};

// Prepares picture `index` in a worker, its lines on the streams; returns
// 0 when it was prepared.
using PrepareInWorker = std::function<int(std::size_t index, std::ostream& output, std::ostream& errors)>;

// Called in the order of the pictures as each outcome is known.
using TakeOutcome = std::function<void(std::size_t index, const PictureOutcome& outcome)>;

// What SIGINT, SIGTERM or SIGHUP (any not ignored when tessprep started)
// does to a batch. StopAtOnce: the workers end by it where they are (each
// removes its own temporary file). AtSafePoints: while a worker prepares a
// picture the signal is held back (blocked), for `prepare` to look for it
// where it can stop with nothing half made (see endIfEndingSignalHeld);
// between pictures it ends the worker at once. Either way the batch passes
// it on to its workers and ends by it, with AtSafePoints only once they
// have ended.
enum class EndingSignals { StopAtOnce, AtSafePoints };

// In a worker of an AtSafePoints batch: when an ending signal is held
// back, calls `discard` (it removes what is half made) and ends the
// process by that signal; else returns.
void endIfEndingSignalHeld(const std::function<void()>& discard);

// Runs every picture (`inputs` names them in messages; `starts` says how
// each needs the library started: a worker that started it one way
// prepares only pictures needing the same); returns their outcomes in
// order.
std::vector<PictureOutcome> runInWorkers(const std::vector<std::string>& inputs,
                                         const std::vector<LibraryStart>& starts, const PrepareInWorker& prepare,
                                         const TakeOutcome& take,
                                         EndingSignals endingSignals = EndingSignals::StopAtOnce);

}  // namespace tesselor::prepare
