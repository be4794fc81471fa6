// Code page 437 in Unicode: the upper half against the C library's own
// IBM437 converter, the PC's glyphs for the control characters by hand.

#include "screen/code_page_437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace tesselor {
namespace {

// The UTF-8 form of one byte by iconv's CP437 table.
std::string iconvUtf8(unsigned char byte) {
  iconv_t converter = ::iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "?";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t done = ::iconv(converter, &from, &inLeft, &to, &outLeft);
  ::iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) return "?";
  return std::string(out, sizeof out - outLeft);
}

TEST(CodePage437, TheUpperHalfIsTheCLibrarysIbm437) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8;
    appendUtf8(utf8, std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(utf8, iconvUtf8(static_cast<unsigned char>(byte))) << "byte " << byte;
  }
}

TEST(CodePage437, PrintableAsciiIsItself) {
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(codePage437ToUnicode(static_cast<std::uint8_t>(byte)), byte);
}

TEST(CodePage437, ControlCharactersAreThePcsGlyphs) {
  struct Case {
    std::uint8_t byte;
    const char* utf8;
  };
  // The glyphs a PC's text mode shows for them.
  for (const Case& c : {Case{0, " "},
                        {1, "\u263A"},
                        {7, "\u2022"},
                        {9, "\u25CB"},
                        {10, "\u25D9"},
                        {13, "\u266A"},
                        {27, "\u2190"},
                        {31, "\u25BC"},
                        {127, "\u2302"}}) {
    std::string utf8;
    appendUtf8(utf8, std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(utf8, c.utf8) << "byte " << int{c.byte};
  }
}

TEST(CodePage437, TextIsConvertedCharacterByCharacter) {
  std::string utf8 = "> ";
  appendUtf8(utf8, "\xDB\x1B[2J\x80");
  EXPECT_EQ(utf8, "> \u2588\u2190[2J\u00C7");
}

TEST(CodePage437, ALongTextIsEachOfItsCharactersInTurn) {
  // Long enough to be converted in several pieces, every byte value in it.
  std::string text;
  for (int round = 0; round < 3; ++round) {
    for (int byte = 0; byte < 256; ++byte) text += static_cast<char>((byte * 7 + round) % 256);
  }
  std::string expected;
  for (char c : text) appendUtf8(expected, std::string_view(&c, 1));
  std::string utf8 = "x";
  appendUtf8(utf8, text);
  EXPECT_EQ(utf8, "x" + expected);
}

}  // namespace
}  // namespace tesselor
