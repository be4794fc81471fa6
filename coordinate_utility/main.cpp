// TSCOR: asks for the corners of the scan area and writes the co-ordinate file.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "coordinate_utility/coordinate_utility.h"
#include "platform/disk_file_system.h"
#include "platform/standard_descriptors.h"
#include "screen/console.h"
#include "screen/screen_services.h"

int main(int argc, char** argv) {
  using namespace tesselor;
  // Before anything is opened: no file may become standard input or output.
  openMissingStandardDescriptors();
  // "--help" (or "-h") and "--version" alone are answered before any
  // question, and nothing is written; any other arguments are passed over.
  if (argc == 2) {
    const std::string_view argument = argv[1];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUtilityUsage, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%s\n", kUtilityTitleLine);
      return 0;
    }
  }
  // A reader that goes away must not stop the program half-way.
  std::signal(SIGPIPE, SIG_IGN);
  // The line that says what went wrong waits until the terminal is the
  // shell's again.
  std::vector<std::string> endLines;
  int status = 0;
  {
    Console console;
    DiskFileSystem files;
    ScreenServices screen(console.presenter(), console.keys(), Console::adapter());
    status = runCoordinateUtility(screen, files, &endLines);
  }
  for (const std::string& line : endLines) std::fprintf(stderr, "%s\n", line.c_str());
  return status;
}
