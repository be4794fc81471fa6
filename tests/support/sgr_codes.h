#pragma once
// The colour escapes (SGR) in a terminal's bytes, for telling whether they
// keep to the 16 ANSI colours that every colour terminal has.

#include <string>
#include <vector>

namespace tesselor::testing {

// The parameters of every SGR escape ("\x1b[...m") in `bytes`, in order.
inline std::vector<std::string> sgrParameters(const std::string& bytes) {
  std::vector<std::string> found;
  for (std::size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end < bytes.size() && bytes[end] == 'm') found.push_back(bytes.substr(i + 2, end - i - 2));
  }
  return found;
}

// The SGR escapes of `bytes` that a terminal of 16 colours would not take:
// any number but reset (0), bold (1, 22), inverse (7, 27), the defaults
// (39, 49) and the colours 30-37, 40-47, 90-97 and 100-107.
inline std::vector<std::string> sgrBeyondSixteenColours(const std::string& bytes) {
  std::vector<std::string> beyond;
  for (const std::string& parameters : sgrParameters(bytes)) {
    std::size_t start = 0;
    bool fine = true;
    while (fine) {
      const std::size_t semicolon = parameters.find(';', start);
      const std::string number = parameters.substr(start, semicolon - start);
      const int value = number.empty() ? 0 : std::stoi(number);
      fine = value == 0 || value == 1 || value == 22 || value == 7 || value == 27 || value == 39 || value == 49 ||
             (value >= 30 && value <= 37) || (value >= 40 && value <= 47) || (value >= 90 && value <= 97) ||
             (value >= 100 && value <= 107);
      if (semicolon == std::string::npos) break;
      start = semicolon + 1;
    }
    if (!fine) beyond.push_back(parameters);
  }
  return beyond;
}

}  // namespace tesselor::testing
