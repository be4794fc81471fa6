// TESSPREP: turns any picture into the GIF87a, in the reference palette,
// that tesselor converts without colour matching.

#include <iostream>

#include "platform/standard_descriptors.h"
#include "prepare/prepare_run.h"

int main(int argc, char** argv) {
  using namespace tesselor::prepare;
  tesselor::openMissingStandardDescriptors();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = runPrepare(argv[0], arguments, std::cout, std::cerr);
  std::cout.flush();
  return std::cout.fail() ? 1 : status;
}
