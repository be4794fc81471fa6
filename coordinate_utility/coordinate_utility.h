#pragma once
// CoordinateUtility (TSCOR): asks for the two corners of the scan area and
// writes them to the co-ordinate file, or removes the file when the first
// answer is blank.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coordinate_file/coordinate_file.h"

namespace tesselor {

class FileSystem;
class ScreenServices;

// The title line, and the usage text that --help prints (its lines ended).
inline constexpr const char* kUtilityTitleLine = "Tessellor V1.01  Co-ordinate Utility";
inline constexpr const char* kUtilityUsage =
    "usage: tscor\n"
    "Asks for the corners of the box that tesselor's option - scans, and writes\n"
    "them to cordinat.tsf; a blank first answer removes the file. Answers may be\n"
    "typed ahead on standard input, one a line.\n";

// Shows the banner and asks the questions; the last three answers are empty
// when the first one is. After the fourth answer prints an empty line and
// "Processing...".
CoordinateTexts askCoordinates(ScreenServices& screen);

// One answer taken from a typed line: blanks at the start skipped; a quoted
// answer runs to the next quote or the end of the line, and only blanks may
// follow its closing quote; any other answer is the rest of the line without
// trailing spaces and may hold no comma. Nothing when the line breaks these
// rules (the user is asked to redo it).
std::optional<std::string> answerFromLine(std::string_view line);

// Creates the co-ordinate file, or replaces the one that exists whatever the
// case of its name, holding the four answers as its four lines. The file is
// replaced whole or not at all; one that is not a regular file (a FIFO, a
// link) raises 75 and stays.
void writeCoordinateFile(FileSystem& files, const CoordinateTexts& answers);
// Deletes the co-ordinate file; error 53 when there is none.
void removeCoordinateFile(FileSystem& files);

// The whole program; any error ends it at once, with no message of its own.
// Returns the exit status: 0 when the co-ordinate file was written, or for a
// blank first answer when none is left (removed, or there was none); 1 when
// an error ended it. Where `endLines` is given, an error adds the line that
// says what went wrong ("tscor: cordinat.tsf: ..."), for the caller to show
// once the terminal is the shell's again.
int runCoordinateUtility(ScreenServices& screen, FileSystem& files, std::vector<std::string>* endLines = nullptr);

}  // namespace tesselor
