/*
 * Composes the shell line that makes icons from a written GIF. nextCommand splits the path into a
 * directory to change to and a name, adds the converter's options, and puts tscor in front when
 * the default scan area does not suit the picture.
 */
#include "prepare/next_step.h"

#include <algorithm>

#include "prepare/display_targets.h"
#include "prepare/output_name.h"

namespace tesselor::prepare {
namespace {

constexpr int kIconSide = 30;

// The option letters tesselor wants for the written picture: N where the
// pixel values are the colour values, G for the two-colour picture (whose
// grey match gives 0 and 15), none where the user matches the colours.
std::string converterOptions(const PrepareOptions& options) {
  std::string letters = std::to_string(options.mode);
  // With the reference palette mode 1 gives "1N" and mode 2 gives "2G"; with another palette the
  // digit stands alone.
  if (options.palette == PaletteChoice::Reference) letters += options.mode == 2 ? "G" : "N";
  return letters;
}

}  // namespace

std::string shellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+,") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and the quoting reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

std::string nextCommand(const PrepareOptions& options, const std::string& outputPath, const IndexedPicture& picture) {
  const DisplayTarget& target = displayTarget(options.mode);
  const std::size_t slash = outputPath.find_last_of('/');
  std::string change;
  std::string name = outputPath;
  if (slash != std::string::npos) {
    // For a file in the root the part before the slash is empty, so "/" is put in its place.
    const std::string directory = slash == 0 ? "/" : outputPath.substr(0, slash);
    name = outputPath.substr(slash + 1);
    if (directory != ".") change = "cd " + shellWord(directory) + " && ";
  }
  const std::string command = "tesselor " + shellWord(converterPictureName(name)) + " " + converterOptions(options);
  // Integer division drops the part icon at the edge: 100 pixels give 90.
  const int right = std::min(picture.width, target.screenWidth) / kIconSide * kIconSide;
  const int bottom = std::min(picture.height, target.screenHeight) / kIconSide * kIconSide;
  // The default suits only a picture that fills it and has no whole icon beyond its right or
  // bottom edge.
  const bool defaultTakesAll = picture.width >= target.scanRight && picture.height >= target.scanBottom &&
                               right <= target.scanRight && bottom <= target.scanBottom;
  if (right < kIconSide || bottom < kIconSide || defaultTakesAll) return change + command;
  // printf gets the newlines as backslash and n and sends tscor four lines: 0, 0, right and
  // bottom.
  return change + "printf '0\\n0\\n" + std::to_string(right) + "\\n" + std::to_string(bottom) + "\\n' | tscor && " +
         command + "-";
}

}  // namespace tesselor::prepare
