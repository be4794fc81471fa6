#include "coordinate_utility/coordinate_utility.h"

#include <exception>
#include <new>
#include <span>
#include <string>

#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "platform/output_file.h"
#include "platform/program_end.h"
#include "screen/banner.h"
#include "screen/screen_services.h"

namespace tesselor {
namespace {

constexpr int kQuestionColour = 14;
constexpr int kAnswerColour = 3;
constexpr int kProcessingColour = 15;

constexpr std::string_view kFirstQuestion = "Enter the upper left hand corner's X co-ordinate of box to scan";
constexpr std::string_view kBlankToRestore = "or leave blank to restore default scan positions";
constexpr std::string_view kLaterQuestions[] = {
    "Enter the upper left hand corner's Y co-ordinate of box to scan",
    "Enter the lower right hand corner's X co-ordinate of box to scan",
    "Enter the lower right hand corner's Y co-ordinate of box to scan",
};
constexpr std::string_view kPrompt = "? ";
constexpr std::string_view kRedo = "Redo from start";
constexpr std::string_view kProcessing = "Processing...";

bool isBlank(char character) { return character == ' ' || character == '\t'; }

// The answer within the line, as answerFromLine takes it.
std::optional<std::string_view> answerIn(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  line.remove_prefix(start);
  if (line.empty()) return std::string_view();
  if (line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return line.substr(1);
    for (char character : line.substr(close + 1)) {
      if (!isBlank(character)) return std::nullopt;
    }
    return line.substr(1, close - 1);
  }
  for (char character : line) {
    if (character == ',') return std::nullopt;
  }
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

void printLine(ScreenServices& screen, std::string_view text) { screen.printText(text, LineEnd::Yes); }

// Reads lines until one gives an answer; a refused line is answered with
// "Redo from start" and the prompt alone.
std::string readAnswer(ScreenServices& screen) {
  const auto isAnswer = [](std::string_view line) { return answerIn(line).has_value(); };
  return *answerFromLine(screen.inputLineUntil(kPrompt, kRedo, isAnswer));
}

// What went wrong: the error's own detail ("cordinat.tsf: ..."), else its
// code and what the program was doing.
std::string utilityFailure(const NumberedError& error, const std::string& doing) {
  if (!error.detail().empty()) return error.detail();
  if (error.code() == errorcode::InputPastEndOfFile && doing.starts_with("asking")) {
    return "the answers ran out before the last question (error 62, Input past end of file)";
  }
  return "error " + std::to_string(error.code()) + " (" + error.what() + ") while " + doing;
}

}  // namespace

std::optional<std::string> answerFromLine(std::string_view line) {
  const std::optional<std::string_view> answer = answerIn(line);
  if (!answer) return std::nullopt;
  return std::string(*answer);
}

CoordinateTexts askCoordinates(ScreenServices& screen) {
  // The banner comes before any colour is set, in the console's own colour.
  printBanner(screen, kUtilityTitleLine);
  printLine(screen, "");

  CoordinateTexts answers;
  screen.setTextColour(kQuestionColour);
  printLine(screen, kFirstQuestion);
  printLine(screen, kBlankToRestore);
  screen.setTextColour(kAnswerColour);
  answers[0] = readAnswer(screen);
  screen.setTextColour(kQuestionColour);
  if (answers[0].empty()) return answers;

  for (std::size_t i = 1; i < answers.size(); ++i) {
    if (i > 1) screen.setTextColour(kQuestionColour);
    printLine(screen, kLaterQuestions[i - 1]);
    screen.setTextColour(kAnswerColour);
    answers[i] = readAnswer(screen);
  }
  printLine(screen, "");
  screen.setTextColour(kProcessingColour);
  printLine(screen, kProcessing);
  return answers;
}

void writeCoordinateFile(FileSystem& files, const CoordinateTexts& answers) {
  // One file for both programs: an existing one, whatever the case of its
  // name, is replaced as a whole; otherwise it is created under this
  // program's spelling. The new text is written beside it and renamed into
  // place, so a full disk leaves the old file and a reader never sees half.
  const std::string name =
      files.findExisting(kCoordinateFileLookupName).value_or(std::string(kUtilityCoordinateFileName));
  OutputFile file(files.createReplacing(name), 256);
  const std::string contents = coordinateFileContents(answers);
  file.write(std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
  file.close();
}

void removeCoordinateFile(FileSystem& files) { files.removeFile(kCoordinateFileLookupName); }

int runCoordinateUtility(ScreenServices& screen, FileSystem& files, std::vector<std::string>* endLines) {
  // The single handler: every error ends the program at once, with no
  // message of its own; the exit status tells a script that the job was not
  // done, and one line on standard error says what went wrong.
  int status = exitstatus::kDone;
  std::string doing = "asking for the co-ordinates";
  const auto tell = [endLines](const std::string& line) {
    if (endLines != nullptr) endLines->push_back("tscor: " + line);
  };
  try {
    const CoordinateTexts answers = askCoordinates(screen);
    const std::string name =
        files.findExisting(kCoordinateFileLookupName).value_or(std::string(kUtilityCoordinateFileName));
    if (answers[0].empty()) {
      doing = "removing " + name;
      try {
        removeCoordinateFile(files);
      } catch (const NumberedError& error) {
        // No file to remove: none is left, which is what was asked.
        if (error.code() != errorcode::FileNotFound) throw;
      }
    } else {
      doing = "writing " + name;
      writeCoordinateFile(files, answers);
    }
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const NumberedError& error) {
    status = exitstatus::kNotDone;
    tell(utilityFailure(error, doing));
  } catch (const std::bad_alloc&) {
    status = exitstatus::kNotDone;
    tell("out of memory while " + doing);
  } catch (const std::exception& error) {
    // Any other failure ends the program the same way.
    status = exitstatus::kNotDone;
    tell(std::string(error.what()) + " while " + doing);
  }
  try {
    screen.flush();
  } catch (const std::exception&) {
  }
  return status;
}

}  // namespace tesselor
