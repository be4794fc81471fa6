#pragma once
// The screen as a PNG picture, in its palette's colours.

#include <string>

namespace tesselor {

class ScreenServices;

// Writes the graphics screen (or, in text mode, nothing) to `path`. A file
// that cannot be written raises its numbered error.
void writeScreenshot(const ScreenServices& screen, const std::string& path);

}  // namespace tesselor
