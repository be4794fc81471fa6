#pragma once
// Reading back the UTF-8 that the presenters write, one character at a time.

#include <cstddef>
#include <string_view>

namespace tesselor::testing {

struct Utf8Character {
  char32_t point;
  std::size_t length;  // bytes taken, at least 1
};

// The character that starts at byte `i` of `bytes`; a sequence cut by the end
// gives what its bytes hold.
inline Utf8Character utf8At(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  Utf8Character character{lead, 1};
  if (lead >= 0xF0) {
    character = {static_cast<char32_t>(lead & 0x07), 4};
  } else if (lead >= 0xE0) {
    character = {static_cast<char32_t>(lead & 0x0F), 3};
  } else if (lead >= 0xC0) {
    character = {static_cast<char32_t>(lead & 0x1F), 2};
  }
  for (std::size_t k = 1; k < character.length && i + k < bytes.size(); ++k) {
    character.point = (character.point << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  }
  return character;
}

}  // namespace tesselor::testing
