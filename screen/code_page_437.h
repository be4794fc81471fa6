#pragma once
// Code page 437, the PC's character set, in Unicode.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesselor {

// The UTF-8 form of one code page 437 character (219 gives "\u2588").
std::string_view codePage437ToUtf8(std::uint8_t character);

// Appends the UTF-8 form of code page 437 text.
void appendUtf8(std::string& out, std::string_view text);

}  // namespace tesselor
