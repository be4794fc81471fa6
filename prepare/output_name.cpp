#include "prepare/output_name.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace tesselor::prepare {
namespace {

constexpr std::size_t kLongestBaseName = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view fileNameOf(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name without its last extension; a leading dot is no extension.
std::string_view stemOf(std::string_view fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool endsWithGif(std::string_view name) {
  if (name.size() < 4) return false;
  return asciiUpper(name.substr(name.size() - 4)) == ".GIF";
}

}  // namespace

std::string defaultOutputName(std::string_view inputPath) {
  std::string base;
  for (const char c : stemOf(fileNameOf(inputPath))) {
    if (base.size() == kLongestBaseName) break;
    if (isLetter(c) || isDigit(c)) base.push_back(asciiUpper(c));
  }
  while (!base.empty() && isDigit(base.back())) base.pop_back();
  if (base.empty()) base = "PICTURE";
  return base + ".GIF";
}

std::optional<std::string> outputNameWarning(std::string_view outputPath) {
  const std::string name(fileNameOf(outputPath));
  const std::string_view base = stemOf(name);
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

std::string converterPictureName(std::string_view outputPath) {
  if (endsWithGif(outputPath)) {
    const std::string_view withoutExtension = outputPath.substr(0, outputPath.size() - 4);
    if (!withoutExtension.empty() && withoutExtension.find('.') == std::string_view::npos &&
        withoutExtension.back() != '/') {
      return std::string(withoutExtension);
    }
  }
  return std::string(outputPath);
}

}  // namespace tesselor::prepare
