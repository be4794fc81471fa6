// TIXVIEW: shows the icons that an icon index file lists.

#include <string>
#include <vector>

#include "platform/disk_file_system.h"
#include "platform/standard_descriptors.h"
#include "tixview/tixview_run.h"

int main(int argc, char** argv) {
  using namespace tesselor;
  // Before anything is opened: no file may become standard input or output.
  openMissingStandardDescriptors();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  DiskFileSystem files;
  tixview::ViewOutput output;
  output.capabilities = detectTerminalCapabilities();
  return tixview::runTixview(arguments, files, output);
}
