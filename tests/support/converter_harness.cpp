/*
 * Passes a command line to the converter and keeps its exit status.
 */
#include "support/converter_harness.h"

#include "converter/program_flow.h"

namespace tesselor::testing {

int ConverterHarness::run(std::string_view commandLine) {
  status = runConverter(commandLine, screen, files);
  return status;
}

}  // namespace tesselor::testing
