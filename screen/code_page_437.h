#pragma once
// Code page 437, the PC's character set, in Unicode.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesselor {

// The Unicode form of one code page 437 character (219 gives U+2588); the
// control characters 1 to 31 and 127 are the PC's glyphs for them, 0 a space.
char16_t codePage437ToUnicode(std::uint8_t character);

// Writes the UTF-8 form of code page 437 text to `out`, which has room for
// three bytes per character; returns the end of what it wrote.
char* writeUtf8(char* out, std::string_view text);
// The same, but each byte 10 stays a line end.
char* writeUtf8Lines(char* out, std::string_view text);

// Appends the UTF-8 form of code page 437 text.
void appendUtf8(std::string& out, std::string_view text);

// Text typed by a user (a name, an option value) made safe to print on a
// terminal: each control byte (0 to 31, 127), which could retitle or clear
// the terminal or forge lines, as its PC glyph in UTF-8 ("\x1b" is "←", "\n"
// is "◙"); every other byte as typed.
std::string withControlGlyphs(std::string_view text);

}  // namespace tesselor
