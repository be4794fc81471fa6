#pragma once
// tixview's command line: [--size WxH] INDEX.TIX [OUT.png], or exactly
// --help (-h) or --version. Options may stand anywhere before "--"; after it
// every argument is a name, so a name may start with "-".

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tesselor::tixview {

inline constexpr const char* kUsage = "usage: tixview [--size WxH] INDEX.TIX [OUT.png]";

// The usage line and what each option does, in lines of at most 80 columns.
const char* helpText();

// The box the drawing on the terminal is fitted into, in cells; 0 where
// --size leaves a side to the window.
struct CellBox {
  int columns = 0;
  int rows = 0;
};

enum class ViewAction { Show, Help, Version };

struct ViewCommand {
  ViewAction action = ViewAction::Show;
  std::string index;                  // as typed
  std::optional<std::string> output;  // the PNG to write; none: draw on the terminal
  CellBox box;
};

// A command line that cannot be used; the message (empty when the usage line
// says it all) comes before the usage line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises UsageError for an unknown option, a --size value that is not WxH,
// Wx or xH with whole numbers from 1 to 1000, and no name or more than two.
ViewCommand parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tesselor::tixview
