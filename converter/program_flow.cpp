#include "converter/program_flow.h"

#include <cstdio>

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
#include "converter/scan_area.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

void printBanner(ScreenServices& screen) {
  screen.printText(texts::kBannerLine, LineEnd::Yes);
  screen.printText("", LineEnd::Yes);
  screen.printText(texts::kTitleLine, LineEnd::Yes);
  screen.printText("", LineEnd::Yes);
  screen.printText(texts::kBannerLine, LineEnd::Yes);
}

void closingSequence(ScreenServices& screen) {
  screen.setDisplayMode(2);
  screen.setDisplayMode(0);
  screen.clearScreen();
  printBanner(screen);
  screen.printText("", LineEnd::Yes);
  screen.printText("", LineEnd::Yes);
}

// The stages, in their fixed order; each returns only when it has finished.
void runStages(ConverterState& state, ScreenServices& screen, FileSystem& files, ErrorHandlers& handlers,
               LzwDecoder& decoder) {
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
  // The icon scan is the only stage that reads the screen back.
  decodeOntoScreen(decoder, imageData, state.gifInfo, state.options, state.picturePalette, screen, handlers,
                   scanRowsEnd(state.options, state.scanArea));

  IconFileWriter iconFiles(files, screen);
  iconFiles.writeIconImages(state.options, state.scanArea, state.gifInfo.baseName, state.colourRemap, state.pixelCount,
                            state.fileCounter);
  IconIndexWriter indexFile(files);
  indexFile.writeIconIndex(state.options, state.scanArea, state.gifInfo.baseName);

  // The last icon image file and the index file close at the program's end;
  // closing them here, under the general handler, reports a failed close.
  iconFiles.close();
  indexFile.close();
  closingSequence(screen);
}

}  // namespace

int runConverter(std::string_view commandLineText, ScreenServices& screen, FileSystem& files) {
  ErrorHandlers handlers(screen);
  try {
    // Start-up, in its order.
    LzwDecoder decoder;
    screen.setTextColour(1);
    printBanner(screen);
    screen.setTextColour(7);

    ConverterState state;
    state.commandLine = normaliseCommandLine(commandLineText);
    if (state.commandLine.empty()) {
      printUsage(screen);
      throw ProgramEnd{};
    }
    state.options = walkCommandLine(state.commandLine);
    runStages(state, screen, files, handlers, decoder);
  } catch (const ProgramEnd&) {
  } catch (const NumberedError& error) {
    if (handlers.state() == HandlerState::None) {
      screen.presenter().flush(screen);
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
    try {
      handlers.handleGeneral(error);
    } catch (const NumberedError&) {
      // The handler's own output failed; nothing more can be shown.
    }
  }
  screen.presenter().flush(screen);
  return 0;
}

}  // namespace tesselor
