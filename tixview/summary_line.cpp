#include "tixview/summary_line.h"

namespace tesselor::tixview {
namespace {

constexpr const char* kLeftOut = "\u2026";  // "…", one column for the names left out

// The first `first` names, "…" for those left out, and the last name when
// `last` says so.
enum class LastName { Shown, LeftOut };
std::string shortList(const std::vector<std::string>& files, std::size_t first, LastName last) {
  std::string list;
  for (std::size_t i = 0; i < first; ++i) list += files[i] + ", ";
  list += kLeftOut;
  if (last == LastName::Shown) list += ", " + files.back();
  return list;
}

}  // namespace

std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;  // not a continuation byte
  }
  return columns;
}

std::string summaryLine(const SummaryFacts& facts, std::size_t columns) {
  std::string head = "tixview: " + facts.shownIndex + ": " + std::to_string(facts.layout.width) + " x " +
                     std::to_string(facts.layout.height) + " pixels";
  if (facts.layout.left != 0 || facts.layout.top != 0) {
    head += " from (" + std::to_string(facts.layout.left) + ", " + std::to_string(facts.layout.top) + ")";
  }
  const std::size_t count = facts.files.size();
  head += ", " + std::to_string(facts.icons) + " icon" + (facts.icons == 1 ? "" : "s") + " in " +
          std::to_string(count) + " file" + (count == 1 ? "" : "s");
  if (count == 0) return head;
  // All the names; else the first few, "…" and the last, as many before the
  // gap as fit; at the least the first name and "…".
  const auto fits = [&](const std::string& list) { return columnsOf(head) + 3 + columnsOf(list) <= columns; };
  std::string list = facts.files[0];
  for (std::size_t i = 1; i < count; ++i) list += ", " + facts.files[i];
  if (!fits(list) && count > 1) {
    std::size_t first = 1;
    while (first + 2 < count && fits(shortList(facts.files, first + 1, LastName::Shown))) ++first;
    list = shortList(facts.files, first, LastName::Shown);
    if (count == 2 || !fits(list)) list = shortList(facts.files, 1, LastName::LeftOut);
  }
  return head + " (" + list + ")";
}

}  // namespace tesselor::tixview
