#pragma once
// TIXVIEW: `tixview INDEX.TIX [OUT.png]` reads an icon index file and the
// icon image files it names (plain names in the index's own directory),
// lays the icons out at their index positions in the reference palette's
// colours on a sheet that just covers them, and writes them to OUT.png, or
// without an output name draws them on the terminal. It says what it read,
// in a line of 80 columns. An icon whose icon image file is missing or too
// short for it is drawn in colour 0, and one line on standard error says how
// many; every failure (a missing or unreadable index, an unreadable file, a
// name that is not plain, a sheet too large, an output it may not write,
// memory running out) ends it with one line on standard error and exit
// status 1; a wrong command line (an unknown option among them) gives the
// usage line and status 2.
//
// The run's stages: the command line (command_line.h), the index
// (index_file.h), where the PNG may go (output_place.h), the icons
// (icon_sheet_reader.h), what was read (summary_line.h), then the PNG or the
// terminal (terminal_drawing.h).

#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "screen/terminal/terminal_capabilities.h"

namespace tesselor::tixview {

struct ViewOutput {
  std::FILE* out = stdout;
  std::FILE* errors = stderr;
  int terminalFd = 1;  // where the picture's size is asked, when drawn on the terminal
  TerminalCapabilities capabilities;
};

int runTixview(const std::vector<std::string>& arguments, FileSystem& files, const ViewOutput& output);

}  // namespace tesselor::tixview
