/*
 * Reports numbered errors on the screen: a failed graphics mode switch ends the program here,
 * while other errors are printed after a display reset.
 */
#include "converter/error_handlers.h"

#include "converter/converter_texts.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"

namespace tesselor {

void ErrorHandlers::switchGraphicsMode(int mode) {
  state_ = HandlerState::DisplayMode;
  try {
    screen_.setDisplayMode(mode);
  } catch (const NumberedError&) {
    // The display is not switched back: the message appears where we are.
    screen_.printText(texts::kNoVga, LineEnd::Yes);
    throw ProgramEnd{};
  }
  // Reached only once the mode is set; a throw above leaves the state at DisplayMode.
  state_ = HandlerState::General;
}

// Returns after printing, without throwing ProgramEnd, so ending the run is left to the caller.
void ErrorHandlers::handleGeneral(const NumberedError& error) {
  screen_.setDisplayMode(2);
  screen_.setDisplayMode(0);
  if (error.code() == errorcode::DiskFull) {
    screen_.printText(texts::kDiskFull, LineEnd::Yes);
    return;
  }
  screen_.printText(texts::kOops, LineEnd::Yes);
  screen_.printText(texts::kErrorCode, LineEnd::No);
  screen_.printNumber(error.code());
}

}  // namespace tesselor
