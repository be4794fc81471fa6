// TSCOR: asks for the corners of the scan area and writes the co-ordinate file.

#include <csignal>

#include "coordinate_utility/coordinate_utility.h"
#include "platform/disk_file_system.h"
#include "platform/standard_descriptors.h"
#include "screen/console.h"
#include "screen/screen_services.h"

int main() {
  using namespace tesselor;
  // Before anything is opened: no file may become standard input or output.
  openMissingStandardDescriptors();
  // A reader that goes away must not stop the program half-way.
  std::signal(SIGPIPE, SIG_IGN);
  Console console;
  DiskFileSystem files;
  ScreenServices screen(console.presenter(), console.keys(), Console::adapterHasGraphics());
  return runCoordinateUtility(screen, files);
}
