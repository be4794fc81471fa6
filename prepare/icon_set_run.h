#pragma once
// tessprep --icons: a folder of icons for each picture, side by side on the
// cores, in the batch's worker processes (BatchWorkers: a worker per core,
// each starting libvips once and making folder after folder). Progress on standard error, one line updated in place on
// a terminal, one line per picture otherwise; at the end one line saying how many pictures, icons and files were made,
// and where.

#include <ostream>
#include <string>
#include <vector>

#include "prepare/icon_set_maker.h"
#include "prepare/prepare_options.h"

namespace tesselor::prepare {

// The folder of each input: its file name without the last extension, as
// it is; a later input whose folder name is an earlier one's (whatever the
// case) gets "-2", "-3", ... after it, the first number free. A name that
// is empty, "." or ".." gives "picture".
std::vector<IconSetPlan> planIconSets(const std::vector<std::string>& inputs);

// Returns the exit status: 0 when every picture got its folder, 1 when any
// failed (each named with its reason).
int runIconSets(const char* programName, const PrepareOptions& options, std::ostream& output, std::ostream& errors);

}  // namespace tesselor::prepare
