#pragma once
// The converter's run: start-up, the stages in their fixed order, and the
// closing sequence, under the program-wide error handling.

#include <string>
#include <string_view>

namespace tesselor {

class FileSystem;
class ScreenServices;
struct RunWarnings;

// Runs the converter on the command-line text (as the platform delivers it;
// leading blanks and case are normalised here). Returns the exit status: 0
// when the icon image files and the index were written (also when a key ended
// decoding early); 2 for the empty command line (the usage text) and the
// option error; 1 for every other end: a stage's own message ("File not
// found!", a bad picture, the signature question answered N, no VGA
// adapter), the general handler's ("Disk Full", "OOPS!"), and an error raised
// while no handler is in force (its message then goes to standard error). A
// `screenshotPath` that is not empty names the PNG file the screen is written
// to when decoding ends. Where `warnings` is given, a run that did its job
// adds a line for each way it gives less than it seems to (run_warnings.h),
// for the caller to show once the terminal is the shell's again.
// `pictureRows` says which rows of the picture are decoded onto the screen:
// those the icon scan reads back (Scanned, the least work: the icons are
// the same either way), or every row, for a screen someone watches (Whole).
// A screenshot takes every row whatever it says.
enum class PictureRows { Scanned, Whole };
int runConverter(std::string_view commandLine, ScreenServices& screen, FileSystem& files,
                 const std::string& screenshotPath = {}, RunWarnings* warnings = nullptr,
                 PictureRows pictureRows = PictureRows::Scanned);

}  // namespace tesselor
