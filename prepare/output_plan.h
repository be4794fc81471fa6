#pragma once
// OutputPlan: the output file of each picture of a run, settled before any
// is read. Two pictures prepared into one directory never share a file
// name, the converter's numbered icon files included: a default name whose
// files would overlap those of another base already in the directory (a
// .GIF or .TIX there, or the input itself) or of an earlier picture of the
// batch is replaced by the first of replacementBases that overlaps none,
// and a note says so. A default name whose own .GIF is there is taken to
// be the same picture's (its replacement needs --force). An OUTPUT given
// that overlaps another base gets a note and is kept. Runs side by side in
// one directory choose their names one after another (a lock on the
// directory), and each name is checked again when the file takes it.

#include <cstdint>
#include <string>
#include <vector>

#include "prepare/prepare_options.h"
#include "prepare/replacing_file.h"

namespace tesselor::prepare {

struct PlannedPicture {
  std::string input;
  std::string output;                   // the path written
  std::vector<std::string> notes;       // warnings, each one line
  std::string failure;                  // not empty: no name could be found; the picture fails with it
  bool nameGiven = false;               // OUTPUT as the user named it: kept whatever it meets
  bool ownGifThere = false;             // its .GIF was there when planned: the same picture's
  std::vector<std::string> batchBases;  // the bases of the run's other pictures
};

// Chooses every name under a brief lock on the output directory, so that
// runs side by side look at the names one after the other.
std::vector<PlannedPicture> planOutputs(const PrepareOptions& options);

// Throws PrepareError when the picture's output may not be written (as
// checkOutputPlace), before any work. A default name that a run side by
// side has taken since the plan passes: it is chosen again as the file
// takes its name.
void checkPlannedPlace(const PlannedPicture& picture, Existing existing);

// Writes `bytes` as the picture's GIF (Existing as replaceFile takes it).
// The name is checked again at the moment it is taken, under the
// directory's lock, against the directory as it is then: a run side by side
// may have taken names since the plan. A default name that now meets
// another base's icon files is replaced by the first free one, and a note
// says so. Returns the picture as written. Throws PrepareError.
PlannedPicture publishPicture(PlannedPicture picture, const std::vector<std::uint8_t>& bytes, Existing existing);

// Makes the --output-dir directory and its missing parents; raises
// PrepareError when it cannot be made.
void makeOutputDirectory(const std::string& path);

}  // namespace tesselor::prepare
