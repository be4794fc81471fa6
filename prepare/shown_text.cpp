/*
 * Rewrites a text in one pass, swapping each control byte for a glyph looked up by its value and
 * copying the rest, so UTF-8 input comes through whole.
 */
#include "prepare/shown_text.h"

#include <array>

namespace tesselor::prepare {
namespace {

// The PC glyphs of the control bytes 0 to 31 (code page 437), in order.
constexpr std::array<char16_t, 32> kControlGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kDeleteGlyph = 0x2302;  // "⌂"

// Writes one to three bytes, by size: 0x00B6 gives C2 B6, 0x2190 gives E2 86 90. The glyphs above
// hold no surrogates, so no pair ever needs joining.
void appendUtf8(std::string& text, char16_t codePoint) {
  if (codePoint < 0x80) {
    text.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    text.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

std::string shownText(std::string_view text) {
  std::string shown;
  // A lower bound only: a glyph takes up to three bytes, so the string may still grow.
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < kControlGlyphs.size()) {
      appendUtf8(shown, kControlGlyphs[byte]);
    } else if (byte == 127) {
      appendUtf8(shown, kDeleteGlyph);
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

}  // namespace tesselor::prepare
