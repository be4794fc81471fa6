#pragma once
// A stage that ends the program by its own check ("ERROR! Bad file.") throws
// ProgramEnd after printing its message. It unwinds to the run, so every file
// closes through its destructor, and the run ends with the exit status the
// end carries.

#include <string>

namespace tesselor {

// Exit statuses, for scripts; the transcript and the files are the same
// whatever the status.
namespace exitstatus {
inline constexpr int kDone = 0;                 // the run did its job
inline constexpr int kNotDone = 1;              // it ended without doing it
inline constexpr int kUnusableCommandLine = 2;  // the command line cannot be used
}  // namespace exitstatus

struct ProgramEnd {
  int status = exitstatus::kNotDone;
  // What went wrong, where the message printed does not say it ("PIC.GIF:
  // no such file or empty"); said on standard error at the run's end. Empty
  // when the message says it all.
  std::string why = {};
};

}  // namespace tesselor
