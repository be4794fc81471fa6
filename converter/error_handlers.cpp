/*
 * Turns numbered errors into messages: ErrorHandlers prints them on the screen, while the two free
 * functions only build a text and return it. switchGraphicsMode is the one place that moves
 * state_; handleGeneral does not check it, so choosing the handler by state() is left to the
 * caller.
 */
#include "converter/error_handlers.h"

#include "converter/converter_texts.h"
#include "coordinate_file/coordinate_file.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"

namespace tesselor {

void ErrorHandlers::switchGraphicsMode(int mode) {
  // Set before the switch, so a failure leaves the state at DisplayMode; General is reached only
  // when setDisplayMode returns.
  state_ = HandlerState::DisplayMode;
  try {
    screen_.setDisplayMode(mode);
  } catch (const NumberedError&) {
    // The display is not switched back: the message appears where we are.
    screen_.printText(texts::kNoVga, LineEnd::Yes);
    throw ProgramEnd{};
  }
  state_ = HandlerState::General;
}

void ErrorHandlers::handleGeneral(const NumberedError& error) {
  screen_.setDisplayMode(2);
  screen_.setDisplayMode(0);
  // A full disk gets its message alone, with no error code after it.
  if (error.code() == errorcode::DiskFull) {
    screen_.printText(texts::kDiskFull, LineEnd::Yes);
    return;
  }
  screen_.printText(texts::kOops, LineEnd::Yes);
  screen_.printText(texts::kErrorCode, LineEnd::No);
  screen_.printNumber(error.code());
}

std::string failureLine(const NumberedError& error, std::string_view doing) {
  if (!error.detail().empty()) return error.detail();
  return "error " + std::to_string(error.code()) + " (" + error.what() + ") while " + std::string(doing);
}

std::string coordinateFileFailure(const NumberedError& error, const std::string& name) {
  const int code = error.code();
  const std::string& detail = error.detail();
  if (!detail.empty()) {
    // The file layer names the file as found and why; a missing one gets
    // the program that makes it.
    const std::string_view missing = ": no such file";
    const bool isMissing = detail.size() >= missing.size() && detail.ends_with(missing);
    // Both tests must hold: a detail with this ending under another code is returned unchanged.
    return isMissing && code == errorcode::FileNotFound ? detail + " (tscor writes it)" : detail;
  }
  const std::string& line = name;
  switch (code) {
    case errorcode::FileNotFound: return line + ": no such file (tscor writes it)";
    case errorcode::InputPastEndOfFile: return line + ": it ends before its fourth co-ordinate";
    case errorcode::Overflow: return line + ": a co-ordinate is outside -32768 to 32767";
    // Any other code without a detail, say 70, gives the name, then ": error 70 (" and that code's
    // message.
    default: return line + ": error " + std::to_string(code) + " (" + messageForCode(code) + ")";
  }
}

}  // namespace tesselor
