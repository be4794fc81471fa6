/*
 * Derives DOS-style base names from input paths and judges whether the icon files of two bases
 * could meet. The rules rest on the converter putting a counter in place of a base's last
 * character, so a digit in that place is avoided or warned about. iconFamiliesOverlap detects a
 * clash, and replacementBases lists other names to try.
 */
#include "prepare/output_name.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace tesselor::prepare {
namespace {

constexpr std::size_t kLongestBaseName = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool endsWithGif(std::string_view name) {
  // For a shorter name the subtraction below would wrap round.
  if (name.size() < 4) return false;
  return asciiUpper(name.substr(name.size() - 4)) == ".GIF";
}

}  // namespace

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view stemOf(std::string_view fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  // Only the last dot counts: a.tar.gz gives a.tar, while .profile stays whole.
  return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string defaultBaseName(std::string_view inputPath) {
  std::string letters;
  for (const char c : stemOf(fileNameOf(inputPath))) {
    // The tests know ASCII only, so the bytes of an accented letter in UTF-8 are all dropped.
    if (isLetter(c) || isDigit(c)) letters.push_back(asciiUpper(c));
  }
  if (letters.empty()) return "PICTURE";
  if (isDigit(letters.back())) {
    // The final digits whole (the last 7 of them at most), the start as far
    // as room is left, and "_" in the place the counter takes.
    std::size_t digitsStart = letters.size();
    while (digitsStart > 0 && isDigit(letters[digitsStart - 1])) --digitsStart;
    // One of the 8 places is kept for "_", which leaves 7 for digits and head. 20240131123456 has
    // 14 digits, so the last 7 stay, no room is left for a head, and the result is 1123456_.
    std::size_t digits = letters.size() - digitsStart;
    if (digits > kLongestBaseName - 1) {
      digitsStart = letters.size() - (kLongestBaseName - 1);
      digits = kLongestBaseName - 1;
    }
    const std::size_t head = std::min(digitsStart, kLongestBaseName - 1 - digits);
    return letters.substr(0, head) + letters.substr(digitsStart) + "_";
  }
  std::string base = letters.substr(0, kLongestBaseName);
  while (!base.empty() && isDigit(base.back())) base.pop_back();
  return base;
}

std::string defaultOutputName(std::string_view inputPath) { return defaultBaseName(inputPath) + ".GIF"; }

std::optional<std::string> outputNameWarning(std::string_view outputPath) {
  const std::string name(fileNameOf(outputPath));
  const std::string_view base = stemOf(name);
  // The first test that applies gives the only warning, so a long name with a blank is told about
  // the blank alone.
  if (name.find(' ') != std::string::npos) {
    return "the output name " + name + " holds a blank, which tesselor takes as the start of its options";
  }
  if (base.size() > kLongestBaseName) {
    return "the output name " + name +
           " is longer than 8 characters before its extension: the icon files will not have DOS names";
  }
  if (!base.empty() && isDigit(base.back())) {
    return "the output name " + name +
           " ends in a digit: tesselor's numbered icon files (a counter in place of the last character) may collide";
  }
  return std::nullopt;
}

namespace {

// A counter as the converter writes it: digits, the first not 0.
bool isCounter(std::string_view text) {
  return !text.empty() && text[0] != '0' && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `name` is `prefix` followed by a counter.
bool isNumberedName(std::string_view name, std::string_view prefix) {
  // The size test leaves at least one character for the counter: after the prefix PIC, PIC12
  // matches, but PIC and PIC0 do not.
  return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
         isCounter(name.substr(prefix.size()));
}

}  // namespace

bool iconFamiliesOverlap(std::string_view base, std::string_view otherBase) {
  const std::string a = asciiUpper(base);
  const std::string b = asciiUpper(otherBase);
  if (a == b) return true;
  // An empty base has no last character to replace, and size() - 1 would wrap round.
  if (a.empty() || b.empty()) return false;
  // The prefixes the counters follow.
  const std::string_view prefixA = std::string_view(a).substr(0, a.size() - 1);
  // Both prefixes are views into a and b, which have to outlive them.
  const std::string_view prefixB = std::string_view(b).substr(0, b.size() - 1);
  // One's first icon file among the other's numbered ones.
  if (isNumberedName(a, prefixB) || isNumberedName(b, prefixA)) return true;
  // Numbered files of both: the same prefix, or the longer one is the
  // shorter followed by the start of a counter.
  if (prefixA == prefixB) return true;
  const std::string_view shorter = prefixA.size() < prefixB.size() ? prefixA : prefixB;
  const std::string_view longer = prefixA.size() < prefixB.size() ? prefixB : prefixA;
  // PICA and PIC2X have the prefixes PIC and PIC2: the 21st file of the first and the 1st of the
  // second are both PIC21.ico. Different prefixes of equal length cannot match, as nothing is left
  // for a counter.
  return isNumberedName(longer, shorter);
}

std::vector<std::string> replacementBases(std::string_view base) {
  std::vector<std::string> bases;
  const std::string upper = asciiUpper(base);
  // substr takes what there is, so a short base is lengthened instead of cut: PIC gives PICA to
  // PICZ, then PICAA onwards. The list holds 26 + 676 = 702 names.
  for (char letter = 'A'; letter <= 'Z'; ++letter) bases.push_back(upper.substr(0, 7) + letter);
  for (char first = 'A'; first <= 'Z'; ++first) {
    for (char second = 'A'; second <= 'Z'; ++second) bases.push_back(upper.substr(0, 6) + first + second);
  }
  return bases;
}

std::string converterPictureName(std::string_view outputPath) {
  if (endsWithGif(outputPath)) {
    const std::string_view withoutExtension = outputPath.substr(0, outputPath.size() - 4);
    // The dot is looked for in the whole path, so ./PIC.GIF keeps its extension though PIC.GIF
    // loses it. A bare .GIF, alone or after a slash, is kept too, since no name would be left.
    if (!withoutExtension.empty() && withoutExtension.find('.') == std::string_view::npos &&
        withoutExtension.back() != '/') {
      return std::string(withoutExtension);
    }
  }
  return std::string(outputPath);
}

}  // namespace tesselor::prepare
