// Two tessprep runs into one directory at once: whatever the timing, the
// names they take never have icon image files in common (checked here
// against the converter's naming written out afresh: BASE.ico, then the base
// without its last character followed by 1, 2, 3, ...), and a run fails for
// the other's files only as a second run over one picture does (its GIF
// exists; --force replaces it).

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_files.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;

// The icon image file names of a base, as far as 200 numbered files.
std::set<std::string> iconFamily(const std::string& base) {
  std::set<std::string> names{base};
  const std::string prefix = base.substr(0, base.size() - 1);
  for (int k = 1; k <= 200; ++k) names.insert(prefix + std::to_string(k));
  return names;
}

bool familiesMeet(const std::string& a, const std::string& b) {
  const std::set<std::string> first = iconFamily(a);
  for (const std::string& name : iconFamily(b)) {
    if (first.count(name) != 0) return true;
  }
  return false;
}

struct SideBySideCase {
  const char* name;
  std::vector<std::string> first;   // the inputs of one run, under a/
  std::vector<std::string> second;  // the other's, under b/
};

void PrintTo(const SideBySideCase& c, std::ostream* out) { *out << c.name; }

class SideBySide : public ::testing::TestWithParam<SideBySideCase> {};

TEST_P(SideBySide, RunsNeverTakeNamesWhoseIconFilesMeet) {
  const SideBySideCase& c = GetParam();
  const ColourGrid grid = makeGrid(320, 200, [](int x, int y) { return (x / 7 + y / 5) % 16; });
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDirectory directory;
    const auto arguments = [&](const std::string& folder, const std::vector<std::string>& names) {
      fs::create_directories(directory.path() / folder);
      std::vector<std::string> paths;
      for (const std::string& name : names) {
        writePng(directory.path() / folder / name, grid, PngKind::Rgb8);
        paths.push_back(folder + "/" + name);
      }
      return paths;
    };
    const std::vector<std::string> first = arguments("a", c.first);
    const std::vector<std::string> second = arguments("b", c.second);
    auto one = std::async(std::launch::async, [&] { return runProgram(TESSPREP_BINARY, first, directory.path()); });
    auto other = std::async(std::launch::async, [&] { return runProgram(TESSPREP_BINARY, second, directory.path()); });
    // A run that starts after the other has written its GIF takes it for an
    // earlier run's over the same picture: refused without --force, as a
    // second run always is. No other failure.
    std::size_t refused = 0;
    for (const ProcessResult& result : {one.get(), other.get()}) {
      std::istringstream lines(result.errors);
      std::size_t refusedHere = 0;
      for (std::string line; std::getline(lines, line);) {
        if (line.ends_with(".GIF: exists; give --force to replace it")) {
          ++refusedHere;
        } else {
          EXPECT_TRUE(line.starts_with("tessprep: warning: ") || line.find(" pictures not prepared: ") != line.npos)
              << line;
        }
      }
      EXPECT_EQ(result.status, refusedHere == 0 ? 0 : 1) << result.errors;
      refused += refusedHere;
    }
    std::vector<std::string> bases;
    for (const std::string& name : directory.list()) {
      if (name.size() > 4 && name.ends_with(".GIF")) bases.push_back(name.substr(0, name.size() - 4));
    }
    EXPECT_EQ(bases.size() + refused, c.first.size() + c.second.size());
    for (std::size_t i = 0; i < bases.size(); ++i) {
      for (std::size_t j = i + 1; j < bases.size(); ++j) {
        EXPECT_FALSE(familiesMeet(bases[i], bases[j])) << bases[i] << " and " << bases[j];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, SideBySide,
                         ::testing::Values(SideBySideCase{"OneNameEach", {"pic.png"}, {"pic.png"}},
                                           SideBySideCase{"NamesOfOneFamily", {"pica.png"}, {"picb.png"}},
                                           SideBySideCase{"Batches", {"pica.png", "pic.png"}, {"picb.png", "pic.png"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tesselor::testing
