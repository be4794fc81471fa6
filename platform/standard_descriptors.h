#pragma once
// Descriptors 0, 1 and 2 kept taken. A program started with one of them
// closed would otherwise get it back from its first open: the picture opened
// as descriptor 0 is then read as typed keys, an icon file opened as
// descriptor 1 receives the transcript.

namespace tesselor {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Called
// first thing in every program's main, before anything else is opened.
void openMissingStandardDescriptors();

}  // namespace tesselor
