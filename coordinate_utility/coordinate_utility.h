#pragma once
// CoordinateUtility (TSCOR): asks for the two corners of the scan area and
// writes them to the co-ordinate file, or removes the file when the first
// answer is blank.

#include "converter/coordinate_file.h"

namespace tesselor {

class FileSystem;
class ScreenServices;

// Shows the banner and asks the questions; the last three answers are empty
// when the first one is.
CoordinateTexts askCoordinates(ScreenServices& screen);
void writeCoordinateFile(FileSystem& files, const CoordinateTexts& answers);
void removeCoordinateFile(FileSystem& files);

// The whole program; any error ends it silently. Always returns 0.
int runCoordinateUtility(ScreenServices& screen, FileSystem& files);

}  // namespace tesselor
