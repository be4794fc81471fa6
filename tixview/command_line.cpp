/*
 * Turns tixview's arguments into a ViewCommand, or throws UsageError. A lone help or version
 * argument is settled first; otherwise one left-to-right pass sorts arguments into options and
 * names, and the names are counted only after it, so a bad option is reported before a wrong
 * number of names. Each --size value goes through parseCellBox, whose empty result becomes the
 * error.
 */
#include "tixview/command_line.h"

#include "tixview/icon_index.h"

namespace tesselor::tixview {
namespace {

// The most cells --size takes each way.
constexpr int kLargestBoxSide = 1000;

// "WxH", "Wx" (the width alone) or "xH" (the height alone): whole numbers of
// cells from 1 to kLargestBoxSide. A number without the "x" is refused, as it
// could mean either side.
std::optional<CellBox> parseCellBox(const std::string& text) {
  const auto number = [](const std::string& digits, int& value) {
    // Four digits are enough for 1000 and keep std::stoi from overflowing; "0080" passes as 80,
    // "00080" does not.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    value = std::stoi(digits);
    return value >= 1 && value <= kLargestBoxSide;
  };
  // The split is at the first x, so "80x24x3" leaves "24x3" as the height, which the digit check
  // refuses.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  CellBox box;
  const std::string width = text.substr(0, x);
  const std::string height = text.substr(x + 1);
  if (width.empty() && height.empty()) return std::nullopt;
  // A side left out keeps its 0, the mark for the window's own size: "80x" gives columns 80, rows
  // 0.
  if (!width.empty() && !number(width, box.columns)) return std::nullopt;
  if (!height.empty() && !number(height, box.rows)) return std::nullopt;
  return box;
}

bool isHelp(const std::string& argument) { return argument == "--help" || argument == "-h"; }

}  // namespace

const char* helpText() {
  // The limit of 1000 is spelled out here, so it must change together with kLargestBoxSide.
  return "usage: tixview [--size WxH] INDEX.TIX [OUT.png]\n"
         "Shows the icons that an icon index lists, each at its place and in the\n"
         "reference palette's colours: on the terminal, or written to OUT.png.\n"
         "\n"
         "  --size WxH  draw within W columns and H rows of terminal cells, keeping\n"
         "              the shape (Wx or xH leaves the other side to the window);\n"
         "              each a whole number from 1 to 1000\n"
         "  -h, --help  print this text\n"
         "  --version   print the version\n"
         "  --          every argument after it is a name, even one starting with -\n"
         "\n"
         "Exit status: 0 shown or written, 1 failed (one line on standard error),\n"
         "2 a wrong command line.\n";
}

ViewCommand parseCommandLine(const std::vector<std::string>& arguments) {
  ViewCommand command;
  if (arguments.size() == 1 && isHelp(arguments[0])) {
    command.action = ViewAction::Help;
    return command;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    command.action = ViewAction::Version;
    return command;
  }
  std::vector<std::string> names;
  bool namesOnly = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (namesOnly || argument == "-" || !argument.starts_with("-")) {
      names.push_back(argument);
    } else if (argument == "--") {
      namesOnly = true;
    } else if (argument == "--size" || argument.starts_with("--size=")) {
      const bool joined = argument.size() > 6;
      // "--size=80x" is cut after its 7-character prefix; a bare "--size" takes the next argument,
      // whatever it is, and ++i keeps the loop from reading it again. With none left the value is
      // empty and refused.
      const std::string value = joined ? argument.substr(7) : i + 1 < arguments.size() ? arguments[++i] : "";
      const std::optional<CellBox> box = parseCellBox(value);
      if (!box) {
        throw UsageError("tixview: --size takes WxH in terminal cells (as 80x24, 80x or x24), not \"" +
                         shownTypedName(value) + "\"");
      }
      // A later --size replaces the whole box: after "80x", "x24" leaves columns at 0.
      command.box = *box;
    } else if (isHelp(argument) || argument == "--version") {
      throw UsageError("tixview: " + argument + " stands alone");
    } else {
      throw UsageError("tixview: unknown option " + shownTypedName(argument));
    }
  }
  if (names.empty() || names.size() > 2) throw UsageError("");
  command.index = names[0];
  if (names.size() == 2) command.output = names[1];
  return command;
}

}  // namespace tesselor::tixview
