#pragma once
// Letter case as the programs see it: only a to z have capitals, whatever the
// locale, and a name typed in any case finds the file spelled otherwise on
// disk by one rule (the exact name, else the first in byte order of the names
// that differ from it only in case), so two programs never pick different
// files.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tesselor {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiUpper(std::string_view text);

bool sameIgnoringCase(std::string_view a, std::string_view b);

// The names of one directory, gathered in any order, looked up by the rule:
// the name exactly as spelled when it is among them, else of the names equal
// to it but for case the first in byte order.
class CaseBlindNames {
 public:
  void add(std::string_view name);
  std::optional<std::string> find(std::string_view name) const;

 private:
  std::unordered_set<std::string> exact_;
  std::map<std::string, std::string> byCapitals_;
};

}  // namespace tesselor
