// TESSELOR: turns a GIF87a picture into 30 x 30 icons and an icon index file.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "converter/converter_texts.h"
#include "converter/options.h"
#include "converter/program_flow.h"
#include "converter/run_warnings.h"
#include "platform/disk_file_system.h"
#include "platform/process_memory.h"
#include "platform/program_end.h"
#include "platform/standard_descriptors.h"
#include "screen/console.h"
#include "screen/screen_services.h"

int main(int argc, char** argv) {
  using namespace tesselor;
  // Before anything is opened: no file may become standard input or output.
  openMissingStandardDescriptors();
  // A reader that goes away (`tesselor PIC 1G | head -1`) must not stop the
  // conversion half-way: console writes then fail quietly instead.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("%s\n", texts::kTitleLine);
    return 0;
  }
  // The pages of the picture's buffer and the decoder's tables, freed after
  // the decode, then serve the files written after it.
  keepFreedMemory();
  // "--help" (or "-h") alone is answered with the usage text, as an empty
  // command line; asked for, it is the job done.
  const bool help = argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h");
  const std::string commandLine = help ? std::string() : commandLineFromArguments(argc, argv);

  // Warnings wait until the terminal is the shell's again.
  RunWarnings warnings;
  warnings.keysTypedAhead = ::isatty(STDIN_FILENO) == 0;
  int status = 0;
  {
    Console console;
    DiskFileSystem files;
    ScreenServices screen(console.presenter(), console.keys(), Console::adapter());
    // Where TESSELOR_SCREENSHOT asks for a picture of the screen.
    const char* screenshot = std::getenv("TESSELOR_SCREENSHOT");
    // Someone watching the terminal sees the whole picture; a transcript
    // decodes only the rows the icons are made of.
    const PictureRows rows = console.output() == Console::Output::Terminal ? PictureRows::Whole : PictureRows::Scanned;
    status = runConverter(commandLine, screen, files, screenshot != nullptr ? screenshot : "", &warnings, rows);
  }
  for (const std::string& line : warnings.lines) std::fprintf(stderr, "%s\n", line.c_str());
  return help && status == exitstatus::kUnusableCommandLine ? exitstatus::kDone : status;
}
