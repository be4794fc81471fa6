#pragma once
// TIXVIEW: `tixview INDEX.TIX [OUT.png]` reads an icon index file and the
// icon image files it names, lays the icons out at their index positions in
// the reference palette's colours, and writes them to OUT.png, or without
// an output name draws them on the terminal. It says what it read; a missing
// or short file ends it with a message and exit status 1 (2 for a wrong
// command line).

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
