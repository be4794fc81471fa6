#pragma once
// Writing a presenter's bytes to the console.

#include <string_view>

namespace tesselor {

// Writes every byte to the file descriptor, going on after a signal. A
// closed or failing output is given up without a word: the console going
// away must not stop a conversion.
void writeToConsole(int fd, std::string_view bytes);

}  // namespace tesselor
