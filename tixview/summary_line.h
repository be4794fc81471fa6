#pragma once
// The line that says what a run read, within 80 columns:
//
//   tixview: PIC.TIX: 630 x 330 pixels, 231 icons in 4 files (PIC.ico, …, PI3.ico)
//
// The list of files is what gives way: all of them when the line fits, else
// the first few, "…" and the last, down to the first and "…". A name is never
// cut, so one long name is shown whole and may make the line longer.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tixview/icon_sheet.h"

namespace tesselor::tixview {

inline constexpr std::size_t kSummaryColumns = 80;

struct SummaryFacts {
  std::string shownIndex;          // the index as typed, shown
  std::size_t icons = 0;           // records read
  std::vector<std::string> files;  // the icon image files, shown, in the order first named
  SheetLayout layout;
};

std::string summaryLine(const SummaryFacts& facts, std::size_t columns = kSummaryColumns);

// The columns `text` (UTF-8) takes on a terminal: one a character.
std::size_t columnsOf(std::string_view text);

}  // namespace tesselor::tixview
