#include "converter/program_flow.h"

#include <cstdio>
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
// standard error, once the terminal is the shell's again, never a reason to
// lose the user's icons. It never takes the place of a file the run reads
// (the file system refuses those).
void takeScreenshot(const ScreenServices& screen, const std::string& path, FileSystem& files, RunWarnings* warnings) {
  if (path.empty()) return;
  const std::optional<std::string> failure = tryWriteScreenshot(screen, files, path);
  if (!failure) return;
  if (warnings != nullptr) {
    warnings->lines.push_back(screenshotWarning(*failure));
  } else {
    std::fprintf(stderr, "%s\n", screenshotWarning(*failure).c_str());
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
  const GifInfo& info = state.gifInfo;
  if (decoded.end == DecodeEnd::EndOfData || decoded.end == DecodeEnd::EndCode) {
    const std::int64_t scanEnd = scanRowsEnd(state.options, state.scanArea);
    if (std::optional<std::string> line =
            shortDataWarning(info.fileName, decoded.imageRow, decoded.imageHeight, info.imageTop, scanEnd)) {
      warnings.lines.push_back(std::move(*line));
    }
  }
  if (std::optional<std::string> line = passedOverWarning(passedOverLetters(state.commandLine))) {
    warnings.lines.push_back(std::move(*line));
  }
  if (std::optional<std::string> line = beyondScreenWarning(state.options, info.fileName, info.imageLeft, info.imageTop,
                                                            info.imageWidth, info.imageHeight)) {
    warnings.lines.push_back(std::move(*line));
  }
}

enum class RunStage { Start, ScanArea, Picture, Colours, Decoding, IconFiles, Index, Closing };

// What the run was doing in `stage`, for the line after an error.
std::string whatWasDone(RunStage stage, const ConverterState& state) {
  const std::string picture = visibleText(state.gifInfo.fileName);
  const std::string& base = state.gifInfo.baseName;
  switch (stage) {
    case RunStage::Start: return "starting";
    case RunStage::ScanArea: return "working out the scan area";
    case RunStage::Picture: return "reading " + picture;
    // The keys of the colour matcher come in here too.
    case RunStage::Colours: return "reading and matching the colours of " + picture;
    case RunStage::Decoding: return "decoding " + picture;
    case RunStage::IconFiles:
      // The file being written, as the counters stand.
      return "writing " +
             visibleText(state.fileCounter == 0 ? base + ".ico" : numberedName(base, state.fileCounter, ".ico"));
    case RunStage::Index: return "writing " + visibleText(base) + ".TIX";
    case RunStage::Closing: return "restoring the text screen";
  }
  return "running";
}

// The stages, in their fixed order; each returns only when it has finished.
// `stage` tells which one is running, for the line that says what failed
// where an error's own detail does not.
void runStages(ConverterState& state, ScreenServices& screen, FileSystem& files, ErrorHandlers& handlers,
               LzwDecoder& decoder, const std::string& screenshotPath, PictureRows pictureRows, RunWarnings* warnings,
               RunStage& stage) {
  stage = RunStage::ScanArea;
  try {
    state.scanArea = determineScanArea(state.options, files, screen);
  } catch (const NumberedError& error) {
    // Raised by the co-ordinate file, the only thing read here: the report
    // names the error, this line the file.
    const std::string name =
        files.findExisting(kCoordinateFileLookupName).value_or(std::string(kCoordinateFileLookupName));
    throw NumberedError(error.code(), coordinateFileFailure(error, name));
  }

  GifReader reader(files, screen, state.gifInfo);
  reader.deriveNames(state.commandLine, state.options.nameLength);
  stage = RunStage::Picture;
  reader.openPicture();
  reader.readSignature();
  reader.readScreenDescriptor();

  PaletteConverter converter(screen, handlers, state.options, state.picturePalette, state.colourRemap);
  stage = RunStage::Colours;
  reader.readColourTable(converter, state.options);
  stage = RunStage::Picture;
  reader.readImageStart();

  // The decoder reads the rest of the picture file as image data.
  InputFileDataSource imageData(reader.picture());
  // The rows wanted: those the icon scan reads back, or every row for a
  // screenshot or a screen someone watches.
  const std::int64_t scanEnd = scanRowsEnd(state.options, state.scanArea);
  const bool everyRow = !screenshotPath.empty() || pictureRows == PictureRows::Whole;
  const DecodeRows rows{everyRow ? INT64_MAX : scanEnd, scanEnd};
  stage = RunStage::Decoding;
  const DecodeOutcome decoded =
      decodeOntoScreen(decoder, imageData, state.gifInfo, state.options, state.picturePalette, screen, handlers, rows);
  // Nothing more is read: the icon and index files' buffers take over the
  // pages of the picture's buffer and of the decoder's tables, instead of
  // fresh ones (each costs a page fault).
  reader.closePicture();
  decoder.releaseTables();
  takeScreenshot(screen, screenshotPath, files, warnings);

  stage = RunStage::IconFiles;
  IconFileWriter iconFiles(files, screen);
  iconFiles.writeIconImages(state.options, state.scanArea, state.gifInfo.baseName, state.colourRemap, state.pixelCount,
                            state.fileCounter);
  stage = RunStage::Index;
  IconIndexWriter indexFile(files);
  indexFile.writeIconIndex(state.options, state.scanArea, state.gifInfo.baseName);

  // The last icon image file and the index file close at the program's end;
  // closing them here, under the general handler, reports a failed close.
  stage = RunStage::IconFiles;
  iconFiles.close();
  stage = RunStage::Index;
  indexFile.close();
  // Made before the closing sequence clears the screen, and only where the
  // presenter shows it (a terminal): the transcript stays as it is.
  DisplayExtras display(screen);
  std::optional<RunSummary> summary;
  if (display.showsClosingReport()) {
    summary = summariseRun(screen, state.options, state.scanArea, state.colourRemap, state.gifInfo.baseName, indexFile);
  }
  stage = RunStage::Closing;
  closingSequence(screen);
  if (summary) display.showClosingReport(endOfRunReport(*summary));
  if (warnings != nullptr) gatherWarnings(state, files, decoded, *warnings);
}

}  // namespace

int runConverter(std::string_view commandLineText, ScreenServices& screen, FileSystem& files,
                 const std::string& screenshotPath, RunWarnings* warnings, PictureRows pictureRows) {
  ErrorHandlers handlers(screen);
  int status = exitstatus::kDone;
  RunStage stage = RunStage::Start;
  ConverterState state;
  // The line that says what went wrong, told with the warnings.
  const auto tell = [warnings](std::string line) {
    if (warnings != nullptr) warnings->lines.push_back("tesselor: " + std::move(line));
  };
  try {
    // Start-up, in its order.
    LzwDecoder decoder;
    screen.setTextColour(textcolour::kBanner);
    printBanner(screen, texts::kTitleLine);
    screen.setTextColour(textcolour::kOrdinary);

    state.commandLine = normaliseCommandLine(commandLineText);
    if (state.commandLine.empty()) {
      printUsage(screen);
      throw ProgramEnd{exitstatus::kUnusableCommandLine};
    }
    state.options = walkCommandLine(state.commandLine);
    runStages(state, screen, files, handlers, decoder, screenshotPath, pictureRows, warnings, stage);
  } catch (const ProgramEnd& end) {
    status = end.status;
    if (!end.why.empty()) tell(end.why);
  } catch (const NumberedError& error) {
    status = exitstatus::kNotDone;
    if (handlers.state() == HandlerState::None) {
      screen.flush();
      std::fprintf(stderr, "%s\n", error.what());
      tell(failureLine(error, whatWasDone(stage, state)));
      return status;
    }
    try {
      handlers.handleGeneral(error);
    } catch (const NumberedError&) {
      // The handler's own output failed; nothing more can be shown.
    }
    // "Disk Full" says what went wrong; the general message does not.
    if (error.code() != errorcode::DiskFull) tell(failureLine(error, whatWasDone(stage, state)));
  }
  screen.flush();
  return status;
}

}  // namespace tesselor
