#pragma once
// The converter's run: start-up, the stages in their fixed order, and the
// closing sequence, under the program-wide error handling.

#include <string>
#include <string_view>

namespace tesselor {

class FileSystem;
class ScreenServices;

// Runs the converter on the command-line text (as the platform delivers it;
// leading blanks and case are normalised here). Returns the exit status: 1
// for an error raised while no handler is in force (its message then goes to
// standard error), 0 for every other end. A `screenshotPath` that is not
// empty names the PNG file the screen is written to when decoding ends.
int runConverter(std::string_view commandLine, ScreenServices& screen, FileSystem& files,
                 const std::string& screenshotPath = {});

}  // namespace tesselor
