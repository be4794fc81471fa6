#pragma once
// How many colours a terminal has by its own description, the terminfo
// entry of its TERM: libtinfo is loaded only when asked (a run whose output
// is no terminal never loads it, and the programs start on libc alone).

#include <optional>
#include <string>

namespace tesselor {

// The "colors" number of the terminfo entry of `term` (256 for
// xterm-256color, 8 for linux or xterm), -1 for an entry that has no
// colours (vt100, dumb); nothing when libtinfo cannot be loaded or the
// entry is not found. Entries are found where libtinfo looks for them
// (TERMINFO, ~/.terminfo, the system's directories).
std::optional<int> terminfoColourCount(const std::string& term);

}  // namespace tesselor
