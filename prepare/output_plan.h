#pragma once
// OutputPlan: the output file of each picture of a run, settled before any
// is read. Two pictures prepared into one directory never share a file
// name, the converter's numbered icon files included: a default name whose
// files would overlap those of another base already in the directory (a
// .GIF or .TIX there, or the input itself) or of an earlier picture of the
// batch is replaced by the first of replacementBases that overlaps none,
// and a note says so. A default name whose own .GIF is there is taken to
// be the same picture's (its replacement needs --force). An OUTPUT given
// that overlaps another base gets a note and is kept.

#include <string>
#include <vector>

#include "prepare/prepare_options.h"

namespace tesselor::prepare {

struct PlannedPicture {
  std::string input;
  std::string output;              // the path written
  std::vector<std::string> notes;  // warnings, each one line
  std::string failure;             // not empty: no name could be found; the picture fails with it
};

std::vector<PlannedPicture> planOutputs(const PrepareOptions& options);

// Makes the --output-dir directory and its missing parents; raises
// PrepareError when it cannot be made.
void makeOutputDirectory(const std::string& path);

}  // namespace tesselor::prepare
