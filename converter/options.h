#pragma once
// Options: the converter's parsed command line, and the walk that fills it.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesselor {

class ScreenServices;

enum class OptionState : std::int16_t { NameText = 0, OptionList = 1, UseCoordinateFile = 2 };

struct Options {
  std::int16_t nameLength = 0;  // leading command-line characters of the name part
  OptionState optionState = OptionState::NameText;
  std::int16_t displayMode = 13;
  std::int16_t screenWidth = 320;
  std::int16_t screenHeight = 200;
  std::int16_t backwards = 0;            // B: scan upside down
  std::int16_t scale = 0;                // S: every second line
  std::int16_t noPaletteConversion = 0;  // N
  std::int16_t greyScale = 0;            // G
};

// The command-line text from the program's arguments: joined by single
// spaces, leading spaces removed, a to z turned into capitals.
std::string commandLineFromArguments(int argc, const char* const* argv);

// Leading spaces (character 32 only) removed, a to z in capitals.
std::string normaliseCommandLine(std::string_view text);

// The command-line walk: Options from their start values and the text.
Options walkCommandLine(std::string_view commandLine);

// What the walk passed over: characters of the option list that are no
// option letter, and characters after a '-' that are not read (up to a
// later space), each once, in the order they came. Spaces are never among
// them.
struct PassedOver {
  std::string noLetter;             // in the option list
  std::string afterCoordinateFile;  // after '-'
  bool empty() const { return noLetter.empty() && afterCoordinateFile.empty(); }
};
PassedOver passedOverLetters(std::string_view commandLine);

// The option letters, as a warning lists them: "0, 1, 2, B, S, N, G and -".
inline constexpr const char* kOptionLetterList = "0, 1, 2, B, S, N, G and -";

// The option letter that chooses a display mode (13 gives "0"); "?" for none.
const char* modeLetter(int displayMode);

// Prints the usage text in the text colour in force.
void printUsage(ScreenServices& screen);

// The option error: "There was an error in your command line option list."
// in colour 12, the usage text in colour 8, then the end of the program
// (exit status 2: the command line cannot be used).
// `why` is said on standard error at the run's end (the caller's).
[[noreturn]] void optionError(ScreenServices& screen, std::string why);

}  // namespace tesselor
