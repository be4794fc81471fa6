#pragma once
// The screen as a PNG picture, in its palette's colours.

#include <string>

namespace tesselor {

class ScreenServices;

// Writes the graphics screen (or, in text mode, nothing) to `path`. A file
// that cannot be written raises its numbered error; without libpng one line
// on standard error says that no screenshot is written, and nothing else
// happens.
void writeScreenshot(const ScreenServices& screen, const std::string& path);

}  // namespace tesselor
