#pragma once
// Where tixview may write its PNG. Names that differ only in case find the
// same file by the lookup rule every program uses, so a PNG named, case
// aside, like the index or one of the icon image files it lists, in the
// index's own directory, would be read in their place by later runs: it is
// refused, whatever is on disk now. (The PNG writer itself refuses the
// files the run reads, however they are named, and anything that is not a
// regular file, a symbolic link included, which it leaves as it is.)

#include <string>

#include "platform/file_system.h"
#include "tixview/index_file.h"

namespace tesselor::tixview {

// Raises ViewError, naming the output as typed, when `output` may not be
// written.
void checkOutputPlace(const std::string& output, const LoadedIndex& index);

}  // namespace tesselor::tixview
