/*
 * Joins the program's arguments into one capitalised line and reads it a character at a time into
 * an Options value. Both public walks run the same loop: one returns the settings, the other the
 * characters that had no effect, so the two agree on what was read. Option letters are matched as
 * capitals only, so text must pass through normaliseCommandLine before it is walked.
 */
#include "converter/options.h"

#include <array>
#include <utility>

#include "converter/converter_texts.h"
#include "platform/ascii_case.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

// The usage text, line by line.
constexpr std::array<const char*, 17> kUsage{
    "",
    "Usage: TESSELOR filname [options]",
    "",
    "     filename - Name of a GIF file with no extention.",
    "     options  - List of options with NO SPACES",
    "                Where option is one of the",
    "                following:",
    "                  0 - Use 320 X 200 with 256 clrs.",
    "                  1 - Use 640 X 480 with 16 clrs.",
    "                  2 - Use 640 X 480 with 2 clrs.",
    "                  B - Backwards. Scan upside down.",
    "                  S - Scale. Scan every second line only.",
    "                  N - No pallette conversion.",
    "                  G - Convert pallette to grey scale.",
    "                  - - Use CORDINAT.TSF to determine area to convert.",
    "",
    "",
};

// Applies `letter` when it is an option letter; false when it is none.
bool applyOption(char letter, Options& options) {
  // The mode and its screen size change together, and a later digit replaces an earlier one: "02"
  // ends as mode 11 at 640 x 480.
  switch (letter) {
    case '0': options.displayMode = 13, options.screenWidth = 320, options.screenHeight = 200; break;
    case '1': options.displayMode = 12, options.screenWidth = 640, options.screenHeight = 480; break;
    case '2': options.displayMode = 11, options.screenWidth = 640, options.screenHeight = 480; break;
    case 'B': options.backwards = 1; break;
    case 'S': options.scale = 1; break;
    case 'N': options.noPaletteConversion = 1; break;
    case 'G': options.greyScale = 1; break;
    // This changes the walk's state, so the characters after it are no longer applied: "-G" leaves
    // greyScale at 0.
    case '-': options.optionState = OptionState::UseCoordinateFile; break;
    default: return false;  // no option letter: passed over without a message
  }
  return true;
}

// A bare cast would wrap: 40000 would become -25536, where this gives 32767.
std::int16_t clamped16(std::size_t position) { return static_cast<std::int16_t>(position > 32767 ? 32767 : position); }

// The walk, telling `passed` of each character it passes over.
Options walk(std::string_view commandLine, PassedOver* passed) {
  Options options;
  // The name part is the whole line unless a space follows the first
  // character. A command line longer than 32767 characters cannot be
  // delivered by any shell's argument limits in practice; clamp rather than
  // wrap.
  const std::size_t length = commandLine.size();
  options.nameLength = clamped16(length);
  const auto note = [](std::string& letters, char c) {
    // The search keeps the first occurrence only, so "XYX" is noted as "XY".
    if (letters.find(c) == std::string::npos) letters += c;
  };
  for (std::size_t i = 1; i <= length; ++i) {
    const char c = commandLine[i - 1];
    if (c == ' ' && i > 1) {
      // The name length counts the space itself: "PIC 1G" gives 4. A later space runs this again,
      // moving the length on and reopening a list that '-' had closed.
      options.optionState = OptionState::OptionList;
      options.nameLength = clamped16(i);
    }
    if (options.optionState == OptionState::OptionList) {
      if (!applyOption(c, options) && c != ' ' && passed != nullptr) note(passed->noLetter, c);
    } else if (options.optionState == OptionState::UseCoordinateFile && c != ' ' && passed != nullptr) {
      note(passed->afterCoordinateFile, c);
    }
  }
  return options;
}

}  // namespace

std::string commandLineFromArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return normaliseCommandLine(text);
}

std::string normaliseCommandLine(std::string_view text) {
  std::size_t start = text.find_first_not_of(' ');
  // Empty or all-space text has no start, and substr would throw on npos, so it becomes an empty
  // line.
  std::string line(start == std::string_view::npos ? std::string_view{} : text.substr(start));
  return asciiUpper(line);
}

Options walkCommandLine(std::string_view commandLine) { return walk(commandLine, nullptr); }

PassedOver passedOverLetters(std::string_view commandLine) {
  PassedOver passed;
  walk(commandLine, &passed);
  return passed;
}

const char* modeLetter(int displayMode) {
  // The reverse of the digit cases in applyOption; a mode changed there must change here too.
  switch (displayMode) {
    case 13: return "0";
    case 12: return "1";
    case 11: return "2";
    default: return "?";
  }
}

void printUsage(ScreenServices& screen) {
  for (const char* line : kUsage) screen.printText(line, LineEnd::Yes);
}

void optionError(ScreenServices& screen, std::string why) {
  screen.setTextColour(textcolour::kWarning);
  screen.printText(texts::kOptionError, LineEnd::Yes);
  screen.setTextColour(textcolour::kAfterWarning);
  printUsage(screen);
  // Thrown after the usage text is printed; runConverter catches it and returns its status.
  throw ProgramEnd{exitstatus::kUnusableCommandLine, std::move(why)};
}

}  // namespace tesselor
