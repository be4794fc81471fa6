#pragma once
// The converter's error handling, program-wide: no handler until the first
// switch to a graphics mode; the display-mode handler around each such
// switch; the general error handler right after it, to the end of the run.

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

}  // namespace tesselor
