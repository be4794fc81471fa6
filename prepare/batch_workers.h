#pragma once
// BatchWorkers: the pictures of a batch prepared in worker processes, as
// many side by side as there are cores. A worker starts libvips once and
// prepares picture after picture, each handed to it over its pipe, so a
// batch pays a process and a library start-up per core, not per picture.
// A picture's failure ends its worker (the next picture gets a fresh one),
// and so does a crash or a library's abort, which fails only the picture
// being prepared. Workers die with the batch; ending signals stop them.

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

// Runs every picture (`inputs` names them in messages; `starts` says how
// each needs the library started: a worker that started it one way
// prepares only pictures needing the same); returns their outcomes in
// order.
std::vector<PictureOutcome> runInWorkers(const std::vector<std::string>& inputs,
                                         const std::vector<LibraryStart>& starts, const PrepareInWorker& prepare,
                                         const TakeOutcome& take);

}  // namespace tesselor::prepare
