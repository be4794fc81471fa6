// TESSPREP: turns any picture into the GIF87a, in the reference palette,
// that tesselor converts without colour matching.

#include <signal.h>

#include <iostream>

#include "platform/standard_descriptors.h"
#include "prepare/prepare_run.h"

int main(int argc, char** argv) {
  using namespace tesselor::prepare;
  tesselor::openMissingStandardDescriptors();
  // The report lines are for whoever reads them: a reader gone away
  // (`tessprep *.jpg | head -1`) or a full standard output changes neither
  // the pictures written nor the status, which comes from them alone.
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = runPrepare(argv[0], arguments, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
