#include "tixview/tixview_run.h"

#include <new>
#include <optional>

#include "screen/png_writer.h"
#include "tixview/command_line.h"
#include "tixview/icon_directory.h"
#include "tixview/icon_sheet_reader.h"
#include "tixview/index_file.h"
#include "tixview/output_place.h"
#include "tixview/summary_line.h"
#include "tixview/terminal_drawing.h"

namespace tesselor::tixview {
namespace {

// Writes the sheet to the PNG file `name`: never over the index or an icon
// image file (the file system refuses every file the run has read, however
// named), since the PNG would take the place of what it shows.
void writeSheet(const IconSheet& sheet, const std::string& name, FileSystem& files) {
  try {
    writePng(sheet.image, files, name);
  } catch (const PngWriteError& error) {
    throw ViewError("tixview: " + shownTypedName(error.what()));
  }
}

// Reads the index and its icons, says what it read and draws or writes the
// sheet; returns the warning for after it (empty for none). Raises ViewError
// for every failure, before anything is written when the output may not be.
std::string showIndex(const ViewCommand& command, FileSystem& files, const ViewOutput& output) {
  const LoadedIndex index = loadIndex(files, command.index);
  if (command.output) checkOutputPlace(*command.output, index);
  IconDirectory directory(files, index.directory);
  const IconSheet sheet = readIconSheet(index.index, directory, index.shownName);
  std::vector<std::string> lines{
      summaryLine(SummaryFacts{index.shownName, index.index.records.size(), sheet.files, sheet.layout})};
  if (sheet.outOfRangeBytes > 0) {
    lines.push_back("tixview: " + std::to_string(sheet.outOfRangeBytes) + " pixel byte" +
                    (sheet.outOfRangeBytes == 1 ? "" : "s") + " outside 0 to 15, drawn as a magenta and black checker");
  }
  const std::string warning = sheet.blankIcons > 0 ? blankIconsWarning(sheet, index.index.records.size()) : "";
  for (const std::string& line : lines) std::fprintf(output.out, "%s\n", line.c_str());
  if (command.output) {
    writeSheet(sheet, *command.output, files);
    std::fprintf(output.out, "tixview: wrote %s\n", shownTypedName(*command.output).c_str());
  } else {
    std::fflush(output.out);
    if (!warning.empty()) lines.push_back(warning);
    drawOnTerminal(sheet.image, output, command.box, lines);
  }
  return warning;
}

}  // namespace

int runTixview(const std::vector<std::string>& arguments, FileSystem& files, const ViewOutput& output) {
  ViewCommand command;
  try {
    command = parseCommandLine(arguments);
  } catch (const UsageError& error) {
    if (*error.what() != '\0') std::fprintf(output.errors, "%s\n", error.what());
    std::fprintf(output.errors, "%s\n", kUsage);
    return 2;
  }
  if (command.action == ViewAction::Help) {
    std::fputs(helpText(), output.out);
    return 0;
  }
  if (command.action == ViewAction::Version) {
    std::fprintf(output.out, "tixview %s\n", TIXVIEW_VERSION);
    return 0;
  }
  // Every failure ends the run with one line on standard error and status 1.
  std::string failure, warning;
  try {
    warning = showIndex(command, files, output);
  } catch (const ViewError& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "tixview: out of memory";
  } catch (const std::exception& error) {
    failure = "tixview: " + shownTypedName(error.what());
  }
  std::fflush(output.out);
  if (!warning.empty()) std::fprintf(output.errors, "%s\n", warning.c_str());
  if (!failure.empty()) {
    std::fprintf(output.errors, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tesselor::tixview
