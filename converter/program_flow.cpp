#include "converter/program_flow.h"

#include <cstdio>
#include <new>
#include <optional>

#include "converter/converter_state.h"
#include "converter/converter_texts.h"
#include "converter/decoding_stage.h"
#include "converter/error_handlers.h"
#include "converter/gif_reader.h"
#include "converter/icon_file_writer.h"
#include "converter/icon_index_writer.h"
#include "converter/image_data_source.h"
#include "converter/lzw_decoder.h"
#include "converter/options.h"
#include "converter/palette_converter.h"
#include "converter/run_summary.h"
#include "converter/run_warnings.h"
#include "converter/scan_area.h"
#include "coordinate_file/coordinate_file.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/display_extras.h"
#include "screen/png_writer.h"
#include "screen/screen_services.h"
#include "screen/screenshot.h"

namespace tesselor {
namespace {

void closingSequence(ScreenServices& screen) {
  screen.setDisplayMode(2);
  screen.setDisplayMode(0);
  screen.clearScreen();
  printBanner(screen, texts::kTitleLine);
  screen.printText("", LineEnd::Yes);
  screen.printText("", LineEnd::Yes);
}

// A screenshot is an extra: one that cannot be written is told in one line on
// standard error, never a reason to lose the user's icons.
// It never takes the place of a file the run reads.
void takeScreenshot(const ScreenServices& screen, const std::string& path, FileSystem& files,
                    const ConverterState& state) {
  if (path.empty()) return;
  std::vector<std::string> inputs;
  for (const std::string& input : {state.gifInfo.fileName, std::string(kCoordinateFileLookupName)}) {
    if (std::optional<std::string> found = files.findExisting(input)) inputs.push_back(std::move(*found));
  }
  try {
    writeScreenshot(screen, path, inputs);
  } catch (const PngWriteError& error) {
    std::fprintf(stderr, "tesselor: screenshot not written: %s\n", error.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tesselor: screenshot not written: %s: out of memory\n", path.c_str());
  }
}

// What the finished run tells on standard error: the icon image files and
// the index disagreeing, decoding cut short by a key typed ahead, numbered
// icon image files of an earlier run beside this run's.
void gatherWarnings(const ConverterState& state, FileSystem& files, const DecodeOutcome& decoded,
                    RunWarnings& warnings) {
  if (std::optional<std::string> line = areaWarning(state.options, state.scanArea, state.gifInfo.baseName + ".TIX")) {
    warnings.lines.push_back(std::move(*line));
  }
  if (decoded.keyEndedEarly && warnings.keysTypedAhead) {
    // Rows counted from 1: the row the decode was in when the key came.
    warnings.lines.push_back(typedKeyWarning(decoded.imageRow + 1, decoded.imageHeight));
  }
  const std::vector<std::string> stale = staleIconFiles(files, state.gifInfo.baseName, state.fileCounter);
  if (std::optional<std::string> line = staleFilesWarning(stale)) warnings.lines.push_back(std::move(*line));
}

// The stages, in their fixed order; each returns only when it has finished.
void runStages(ConverterState& state, ScreenServices& screen, FileSystem& files, ErrorHandlers& handlers,
               LzwDecoder& decoder, const std::string& screenshotPath, RunWarnings* warnings) {
  state.scanArea = determineScanArea(state.options, files, screen);

  GifReader reader(files, screen, state.gifInfo);
  reader.deriveNames(state.commandLine, state.options.nameLength);
  reader.openPicture();
  reader.readSignature();
  reader.readScreenDescriptor();

  PaletteConverter converter(screen, handlers, state.options, state.picturePalette, state.colourRemap);
  reader.readColourTable(converter, state.options);
  reader.readImageStart();

  // The decoder reads the rest of the picture file as image data.
  InputFileDataSource imageData(reader.picture());
  // The rows wanted: those the icon scan reads back, or every row for a
  // screenshot, whatever shows the screen.
  const std::int64_t scanEnd = scanRowsEnd(state.options, state.scanArea);
  const DecodeRows rows{screenshotPath.empty() ? scanEnd : INT64_MAX, scanEnd};
  const DecodeOutcome decoded =
      decodeOntoScreen(decoder, imageData, state.gifInfo, state.options, state.picturePalette, screen, handlers, rows);
  // Nothing more is read: the icon and index files' buffers take over the
  // pages of the picture's buffer and of the decoder's tables, instead of
  // fresh ones (each costs a page fault).
  reader.closePicture();
  decoder.releaseTables();
  takeScreenshot(screen, screenshotPath, files, state);

  IconFileWriter iconFiles(files, screen);
  iconFiles.writeIconImages(state.options, state.scanArea, state.gifInfo.baseName, state.colourRemap, state.pixelCount,
                            state.fileCounter);
  IconIndexWriter indexFile(files);
  indexFile.writeIconIndex(state.options, state.scanArea, state.gifInfo.baseName);

  // The last icon image file and the index file close at the program's end;
  // closing them here, under the general handler, reports a failed close.
  iconFiles.close();
  indexFile.close();
  // Made before the closing sequence clears the screen, and only where the
  // presenter shows it (a terminal): the transcript stays as it is.
  DisplayExtras display(screen);
  std::optional<RunSummary> summary;
  if (display.showsClosingReport()) {
    summary = summariseRun(screen, state.options, state.scanArea, state.colourRemap, state.gifInfo.baseName, indexFile);
  }
  closingSequence(screen);
  if (summary) display.showClosingReport(endOfRunReport(*summary));
  if (warnings != nullptr) gatherWarnings(state, files, decoded, *warnings);
}

}  // namespace

int runConverter(std::string_view commandLineText, ScreenServices& screen, FileSystem& files,
                 const std::string& screenshotPath, RunWarnings* warnings) {
  ErrorHandlers handlers(screen);
  int status = exitstatus::kDone;
  try {
    // Start-up, in its order.
    LzwDecoder decoder;
    screen.setTextColour(textcolour::kBanner);
    printBanner(screen, texts::kTitleLine);
    screen.setTextColour(textcolour::kOrdinary);

    ConverterState state;
    state.commandLine = normaliseCommandLine(commandLineText);
    if (state.commandLine.empty()) {
      printUsage(screen);
      throw ProgramEnd{exitstatus::kUnusableCommandLine};
    }
    state.options = walkCommandLine(state.commandLine);
    runStages(state, screen, files, handlers, decoder, screenshotPath, warnings);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const NumberedError& error) {
    if (handlers.state() == HandlerState::None) {
      screen.flush();
      std::fprintf(stderr, "%s\n", error.what());
      return exitstatus::kNotDone;
    }
    status = exitstatus::kNotDone;
    try {
      handlers.handleGeneral(error);
    } catch (const NumberedError&) {
      // The handler's own output failed; nothing more can be shown.
    }
  }
  screen.flush();
  return status;
}

}  // namespace tesselor
