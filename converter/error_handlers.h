#pragma once
// The converter's error handling, program-wide: no handler until the first
// switch to a graphics mode; the display-mode handler around each such
// switch; the general error handler right after it, to the end of the run.

#include <string>
#include <string_view>

#include "platform/numbered_error.h"

namespace tesselor {

class ScreenServices;

enum class HandlerState { None, DisplayMode, General };

class ErrorHandlers {
 public:
  explicit ErrorHandlers(ScreenServices& screen) : screen_(screen) {}

  // Switches to a graphics mode under the display-mode handler: when the mode
  // cannot be set, prints "Sorry, this program requires a VGA graphics
  // adapter." in the colour in force and ends the program (ProgramEnd). Once
  // the mode is on, the general handler is in force.
  void switchGraphicsMode(int mode);

  HandlerState state() const { return state_; }

  // The general handler: display to mode 2 then 0, "Disk Full" for code 61,
  // else the "OOPS!" line and "Error code:" with the code.
  void handleGeneral(const NumberedError& error);

 private:
  ScreenServices& screen_;
  HandlerState state_ = HandlerState::None;
};

// What failed, for the line after an ending whose message does not say it:
// the error's own detail ("PIC.ico: permission denied") when it has one,
// otherwise its code and message and what the run was doing ("error 9
// (Subscript out of range) while decoding PIC.GIF").
std::string failureLine(const NumberedError& error, std::string_view doing);

// What went wrong with the co-ordinate file, by the error it raised: the
// file layer's detail when it has one ("CORDINAT.TSF: not a regular file"),
// with "(tscor writes it)" after a file that is not there; otherwise, of
// the file `name` (as found on disk), "cordinat.tsf: it ends before its
// fourth co-ordinate", "cordinat.tsf: a co-ordinate is outside -32768 to
// 32767".
std::string coordinateFileFailure(const NumberedError& error, const std::string& name);

}  // namespace tesselor
