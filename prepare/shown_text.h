#pragma once
// Text that reaches the terminal: names and option values as the user typed
// them may hold control bytes (ESC, BEL, a line end), which would retitle or
// clear the terminal or forge lines. Each byte 0 to 31 and 127 is shown as
// its PC glyph in UTF-8 ("\x1b" is "←", "\n" is "◙"), the rule tixview uses
// for names typed on its command line; every other byte stays as it is.

#include <string>
#include <string_view>

namespace tesselor::prepare {

std::string shownText(std::string_view text);

}  // namespace tesselor::prepare
