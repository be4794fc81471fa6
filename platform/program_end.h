#pragma once
// A stage that ends the program by its own check ("ERROR! Bad file.") throws
// ProgramEnd after printing its message. It unwinds to the run, so every file
// closes through its destructor, and the run ends with exit status 0.

namespace tesselor {

struct ProgramEnd {};

}  // namespace tesselor
