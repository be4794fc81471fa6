/*
 * Folds ASCII case and resolves names, keeping every spelling added plus one winner per
 * capitalised form.
 */
#include "platform/ascii_case.h"

namespace tesselor {

std::string asciiUpper(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = asciiUpper(c);
  return capitals;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

void CaseBlindNames::add(std::string_view name) {
  exact_.emplace(name);
  // An existing entry is left untouched here, so a smaller spelling must replace it: CORDINAT.TSF
  // displaces cordinat.tsf.
  auto [found, added] = byCapitals_.try_emplace(asciiUpper(name), name);
  // std::string compares as unsigned bytes: byte order.
  if (!added && name < found->second) found->second = std::string(name);
}

std::optional<std::string> CaseBlindNames::find(std::string_view name) const {
  // Must come first: byCapitals_ alone would answer cordinat.tsf with CORDINAT.TSF when both were
  // added.
  if (exact_.contains(std::string(name))) return std::string(name);
  const auto found = byCapitals_.find(asciiUpper(name));
  if (found == byCapitals_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tesselor
