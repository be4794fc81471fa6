// What a run tells the user on a terminal at its end: the files it wrote, as
// they are on disk, in lines that fit 80 columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/run_summary.h"

namespace tesselor {
namespace {

struct ReportCase {
  const char* name;
  RunSummary summary;
  std::vector<std::string> lines;
};

TEST(EndOfRunReport, NamesTheFilesAsOnDiskInLinesOfEightyColumns) {
  const ReportCase cases[] = {
      {"one file", {"PIC.TIX", {"PIC.ico"}, 1, 1, {}}, {"PIC.TIX: 1 icon in 1 icon image file (PIC.ico)"}},
      {"four files",
       {"PIC.TIX", {"PIC.ico", "PI1.ico", "...", "PI3.ico"}, 4, 231, {}},
       {"PIC.TIX: 231 icons in 4 icon image files (PIC.ico, PI1.ico, ..., PI3.ico)"}},
      // The count is of the files, not of the names shown.
      {"five files",
       {"PIC.TIX", {"PIC.ico", "PI1.ico", "...", "PI4.ico"}, 5, 294, {}},
       {"PIC.TIX: 294 icons in 5 icon image files (PIC.ico, PI1.ico, ..., PI4.ico)"}},
      // The first line is 71 columns; the next name would take it to 90, so
      // the list goes on in a second line, broken at a space.
      {"long names",
       {"SAMPLEPICTURE.TIX", {"SAMPLEPICTURE.ico", "SAMPLEPICTUR1.ico", "...", "SAMPLEPICTUR12.ico"}, 13, 777, {}},
       {"SAMPLEPICTURE.TIX: 777 icons in 13 icon image files (SAMPLEPICTURE.ico,",
        "SAMPLEPICTUR1.ico, ..., SAMPLEPICTUR12.ico)"}},
  };
  for (const ReportCase& c : cases) {
    const ClosingReport report = endOfRunReport(c.summary);
    EXPECT_EQ(report.lines, c.lines) << c.name;
    for (const std::string& line : report.lines) EXPECT_LE(line.size(), 80u) << c.name << ": " << line;
  }
}

}  // namespace
}  // namespace tesselor
