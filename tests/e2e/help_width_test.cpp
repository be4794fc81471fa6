// Every program's --help fits an 80-column terminal: each line at most 80
// characters (UTF-8 counted by characters), tabs counted to the next stop of
// 8, and the text is not empty.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/param_names.h"
#include "support/process_runner.h"
#include "support/utf8.h"

namespace tesselor {
namespace {

// The columns of the widest line of `text`.
std::size_t widestLine(std::string_view text) {
  std::size_t widest = 0, column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const testing::Utf8Character character = testing::utf8At(text, i);
    i += character.length;
    if (character.point == '\n') {
      column = 0;
      continue;
    }
    column = character.point == '\t' ? (column / 8 + 1) * 8 : column + 1;
    if (column > widest) widest = column;
  }
  return widest;
}

TEST(HelpWidth, CountsCharactersNotBytesAndTabsToTheirStop) {
  EXPECT_EQ(widestLine("ab\nabcd\n"), 4u);
  EXPECT_EQ(widestLine("\xE2\x96\x88\xE2\x96\x88\n"), 2u);  // two "█", six bytes
  EXPECT_EQ(widestLine("a\tb\n"), 9u);
  EXPECT_EQ(widestLine(std::string(81, 'x')), 81u);  // a last line without its end
}

struct HelpCase {
  const char* name;
  std::string binary;  // empty: the program is not built here
};

void PrintTo(const HelpCase& c, std::ostream* out) { *out << c.name; }

#ifdef TESSPREP_BINARY
const std::string kTessprep = TESSPREP_BINARY;
#else
const std::string kTessprep;
#endif

const HelpCase kPrograms[] = {
    {"Tesselor", TESSELOR_BINARY},
    {"Tscor", TSCOR_BINARY},
    {"Tixview", TIXVIEW_BINARY},
    {"Tessprep", kTessprep},
};

class HelpText : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpText, FitsEightyColumns) {
  const HelpCase& c = GetParam();
  if (c.binary.empty()) GTEST_SKIP() << c.name << " is not built here";
  testing::ScratchDirectory scratch;
  const testing::ProcessResult result = testing::runProgram(c.binary, {"--help"}, scratch.path());
  EXPECT_EQ(result.status, 0);
  ASSERT_FALSE(result.output.empty());
  const std::size_t widest = widestLine(result.output);
  EXPECT_LE(widest, 80u) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Programs, HelpText, ::testing::ValuesIn(kPrograms), testing::PrintedName());

}  // namespace
}  // namespace tesselor
