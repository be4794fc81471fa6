#pragma once
// The screen as a PNG picture, in its palette's colours.

#include <optional>
#include <string>

#include "platform/file_system.h"
#include "screen/rgb_image.h"

namespace tesselor {

class ScreenServices;

// The graphics screen's pixels in their palette entries' colours, each 6-bit
// component widened to 8 bits as the VGA shows it.
RgbImage screenPicture(const ScreenServices& screen);

// Writes the graphics screen (or, in text mode, nothing) to `path` through
// `files`, which refuses any file the run read through it. A file that
// cannot be written raises PngWriteError (screen/png_writer.h).
void writeScreenshot(const ScreenServices& screen, FileSystem& files, const std::string& path);

// The same for a run that goes on whatever happens: why the screenshot was
// not written ("PATH: why"), for the run to tell once the terminal is the
// shell's again; nothing when it was written.
std::optional<std::string> tryWriteScreenshot(const ScreenServices& screen, FileSystem& files, const std::string& path);

}  // namespace tesselor
