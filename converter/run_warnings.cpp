/*
 * Judges whether a run's output is what it seems to be and puts each finding into one line of
 * text, which it returns and does not print. Where a finding may be absent, the function returns
 * an empty optional, so a caller can ask without testing first. Measuring and wording are split in
 * two places: checkAreaAgreement feeds areaWarning, and the list from staleIconFiles is what
 * staleFilesWarning words. scanAreaRefusal stands apart, as determineScanArea asks for it once an
 * area has failed, and its text has no warning prefix. The functions share no state, and only
 * staleIconFiles looks beyond its arguments, at a directory listing.
 */
#include "converter/run_warnings.h"

#include <algorithm>
#include <charconv>

#include "converter/band_walk.h"
#include "converter/icon_file_writer.h"
#include "converter/icon_index_writer.h"
#include "converter/options.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"

namespace tesselor {
namespace {

constexpr int kIconSide = 30;
constexpr std::string_view kPrefix = "tesselor: warning: ";

// Compares with 0 and not with 1, because -1 % 2 is -1 in C++.
bool odd(int value) { return value % 2 != 0; }

// The edge `low` + k x `unit` nearest to `extent` above `low`, at least one
// unit and within the screen's `screenExtent`; none when not even one fits.
std::optional<int> nearestEdge(int low, int extent, int unit, int screenExtent) {
  const int most = (screenExtent - low) / unit;
  // std::clamp needs its lower bound no greater than its upper one, so this return must come
  // before it. From 300 on a screen 320 wide, 20 / 30 is 0 and there is no edge to offer.
  if (most < 1) return std::nullopt;
  // An extent of 100 with unit 30 gives 3.33, so 3 units; 75 gives 2.5, which goes to the even 2.
  // A zero or negative extent counts as one unit.
  const int units =
      std::clamp(extent > 0 ? static_cast<int>(roundHalfEven(static_cast<double>(extent) / unit)) : 1, 1, most);
  return low + units * unit;
}

// The order is the one in which determineScanArea takes the co-ordinate file's fields.
std::string areaText(const ScanArea& area) {
  return std::to_string(area.left) + ", " + std::to_string(area.top) + ", " + std::to_string(area.right) + ", " +
         std::to_string(area.bottom);
}

}  // namespace

// Collects every reason that applies, then looks for the nearest area by moving only the right and
// bottom edges. The reasons are predicates, worded to follow "the scan area L, T, R, B" in
// areaWarning.
AreaAgreement checkAreaAgreement(const Options& options, const ScanArea& area) {
  AreaAgreement agreement;
  const bool scale = options.scale != 0;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const int unit = scale ? 2 * kIconSide : kIconSide;
  bool widthAgrees = false, heightAgrees = false, columnsEven = true;
  // An empty area skips the other checks and leaves both flags false, so both far edges are worked
  // out anew below. Without S, left 50 and right 20 give a width of -30, and the right edge
  // offered is 80.
  if (width <= 0 || height <= 0) {
    agreement.reasons.push_back("holds no pixel");
  } else {
    widthAgrees = width % unit == 0;
    if (!widthAgrees)
      agreement.reasons.push_back("is not a whole number of " + std::to_string(unit) + "-pixel icons wide");
    // The first column read: the left edge, with B the right one; every
    // column after it two further on.
    columnsEven = !scale || !odd(options.backwards != 0 ? area.right : area.left);
    if (!columnsEven) agreement.reasons.push_back("starts at an odd column, which option S never writes");
    // The bands the icon image files hold, as the scan counts them.
    const std::int64_t bands = bandWalkOf(options, area).bandCount;
    if (!scale) {
      // A height of 100 makes 4 index rows but 3 bands, so the last row of records has no icons. A
      // height of 110 makes 4 of each and agrees, though it is no multiple of 30.
      const int indexRows = indexGridOf(options, area).rows;
      heightAgrees = indexRows <= bands;
      if (!heightAgrees) {
        agreement.reasons.push_back("is " + std::to_string(indexRows) + " rows of icons high in the index but " +
                                    std::to_string(bands) + " in the icon image files");
      }
    } else {
      // With B the last band reads from 60 x bands - 1 rows above the bottom.
      heightAgrees = options.backwards == 0 || area.bottom + 1 - unit * bands >= 0;
      // With bottom 100 and two bands, 100 + 1 - 120 is -19, so the last band would begin 19 rows
      // above the screen.
      if (!heightAgrees) agreement.reasons.push_back("reaches above the screen in its last band (options S and B)");
    }
  }
  if (agreement.reasons.empty()) return agreement;

  // Neither edge that is on its grid already moves; a left edge that option
  // S never reads cannot be kept.
  if (scale && odd(area.left)) return agreement;
  // With S the left edge is even here and the width kept or chosen is a multiple of 60, so the
  // right edge is even too. That also settles the first column read with B.
  const std::optional<int> right =
      widthAgrees ? std::optional<int>(area.right) : nearestEdge(area.left, width, unit, options.screenWidth);
  const std::optional<int> bottom =
      heightAgrees ? std::optional<int>(area.bottom) : nearestEdge(area.top, height, unit, options.screenHeight);
  if (!right || !bottom) return agreement;
  agreement.nearest =
      ScanArea{area.left, area.top, static_cast<std::int16_t>(*right), static_cast<std::int16_t>(*bottom)};
  return agreement;
}

// Without S, the area 0, 0, 100, 90 gives the single reason "is not a whole number of 30-pixel
// icons wide", and the line ends with "0, 0, 90, 90 would agree".
std::optional<std::string> areaWarning(const Options& options, const ScanArea& area, const std::string& indexName) {
  const AreaAgreement agreement = checkAreaAgreement(options, area);
  if (agreement.reasons.empty()) return std::nullopt;
  std::string line = std::string(kPrefix) + "the icon image files do not agree with " + indexName + ": the scan area " +
                     areaText(area);
  for (std::size_t i = 0; i < agreement.reasons.size(); ++i) {
    // Three reasons read "a, b and c", two read "a and b".
    line += (i == 0 ? " " : i + 1 == agreement.reasons.size() ? " and " : ", ") + agreement.reasons[i];
  }
  line += agreement.nearest ? "; " + areaText(*agreement.nearest) + " would agree"
                            : "; no area with its left and top would agree";
  return line;
}

// Prints `row` as it comes, while shortDataWarning adds 1 to its own, which counts from 0.
std::string typedKeyWarning(std::int64_t row, std::int64_t imageHeight) {
  return std::string(kPrefix) + "a key typed ahead ended decoding at image row " + std::to_string(row) + " of " +
         std::to_string(imageHeight) + ", before the picture's end code; the icons hold only what was drawn by then";
}

std::optional<std::string> shortDataWarning(const std::string& pictureName, std::int64_t row, std::int64_t imageHeight,
                                            std::int64_t imageTop, std::int64_t scanEnd) {
  // With the image's top at 0 and `scanEnd` 120, the scan's last row is 119, so data ending in row
  // 120 of 200 gives no warning; ending in row 119 does.
  if (row >= imageHeight || imageTop + row >= scanEnd) return std::nullopt;
  return std::string(kPrefix) + "the image data of " + visibleText(pictureName) + " ends in image row " +
         std::to_string(row + 1) + " of " + std::to_string(imageHeight) +
         ", above the last row the icons read; the rows below it are not from the picture";
}

std::optional<std::string> passedOverWarning(const PassedOver& passed) {
  if (passed.empty()) return std::nullopt;
  const auto listed = [](const std::string& letters) {
    std::string list;
    // Each character is shown on its own, so "QZ" becomes "Q, Z" and a tab becomes \x09.
    for (const char letter : letters) list += (list.empty() ? "" : ", ") + visibleText(std::string_view(&letter, 1));
    return list;
  };
  std::string line = std::string(kPrefix) + "passed over in the options: ";
  if (!passed.noLetter.empty()) line += listed(passed.noLetter) + " (no option letter)";
  if (!passed.afterCoordinateFile.empty()) {
    line += std::string(passed.noLetter.empty() ? "" : "; ") + listed(passed.afterCoordinateFile) +
            " (after -, nothing is read up to the next space)";
  }
  return line + "; the option letters are " + kOptionLetterList;
}

std::optional<std::string> beyondScreenWarning(const Options& options, const std::string& pictureName, int imageLeft,
                                               int imageTop, int imageWidth, int imageHeight) {
  // An image ending exactly at the screen's edge fits: 320 wide at left 0 on a 320 screen gives
  // nothing, at left 1 it warns.
  if (imageLeft + imageWidth <= options.screenWidth && imageTop + imageHeight <= options.screenHeight) {
    return std::nullopt;
  }
  return std::string(kPrefix) + "the image of " + visibleText(pictureName) + ", " + std::to_string(imageWidth) + " x " +
         std::to_string(imageHeight) + " at " + std::to_string(imageLeft) + ", " + std::to_string(imageTop) +
         ", reaches beyond the " + std::to_string(options.screenWidth) + " x " + std::to_string(options.screenHeight) +
         " screen of mode " + modeLetter(options.displayMode) + "; only the part on the screen is converted";
}

// Expects an area that has already failed; for a valid one the list of edges would be empty and
// the sentence senseless. Its tests must stay in step with outsideScreen and belowMinimums in the
// scan area stage. An area that is both outside and too low is reported as outside only.
std::string scanAreaRefusal(const Options& options, const ScanArea& area) {
  const std::string named = "the scan area " + std::to_string(area.left) + ", " + std::to_string(area.top) + " to " +
                            std::to_string(area.right) + ", " + std::to_string(area.bottom);
  if (area.left > options.screenWidth || area.right > options.screenWidth || area.top > options.screenHeight ||
      area.bottom > options.screenHeight) {
    return named + " lies outside the " + std::to_string(options.screenWidth) + " x " +
           std::to_string(options.screenHeight) + " screen of mode " + modeLetter(options.displayMode);
  }
  std::vector<std::string> low;
  if (area.left < 0) low.emplace_back("left");
  if (area.top < 0) low.emplace_back("top");
  if (area.right < kIconSide) low.emplace_back("right");
  if (area.bottom < kIconSide) low.emplace_back("bottom");
  std::string edges;
  for (std::size_t i = 0; i < low.size(); ++i) edges += (i == 0 ? "" : i + 1 == low.size() ? " and " : ", ") + low[i];
  // The 30 in the text is written out and has to follow kIconSide if that changes.
  return named + " has its " + edges + (low.size() == 1 ? " edge" : " edges") +
         " too low: left and top must be at least 0, right and bottom at least 30";
}

std::string visibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    // Where char is signed, a byte above 0x7F would be negative and index before the start of
    // kHex. As unsigned, 0xE9 gives \xE9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

std::string screenshotWarning(const std::string& reason) {
  return std::string(kPrefix) + "screenshot not written: " + reason;
}

std::vector<std::string> staleIconFiles(FileSystem& files, const std::string& baseName, std::int16_t lastCounter) {
  // The first file too: a base name ending in a digit gives it a numbered
  // name's form.
  std::vector<std::string> written{baseName + ".ico"};
  // nextFileCounter does the stepping, so the loop ends only because the counter it returns grows
  // until it reaches `lastCounter`. With `lastCounter` 0 just the first file counts as written.
  for (std::int16_t counter = 0; counter < lastCounter;) {
    counter = nextFileCounter(baseName, counter);
    written.push_back(numberedName(baseName, counter, ".ico"));
  }
  std::vector<std::string> listed;
  try {
    listed = files.listDirectory("");
  } catch (const NumberedError&) {
    return {};  // a directory that cannot be listed shows nothing left over
  }
  const std::string prefix = baseName.empty() ? std::string() : baseName.substr(0, baseName.size() - 1);
  constexpr std::string_view kExtension = ".ico";
  std::vector<std::pair<long, std::string>> stale;
  for (const std::string& name : listed) {
    // Leaves at least one character between prefix and extension, which the substr calls and
    // digits.front() below rely on. For the base name PIC the prefix is PI: "PI.ico" stops here,
    // "PI1.ico" goes on.
    if (name.size() <= prefix.size() + kExtension.size()) continue;
    if (!sameIgnoringCase(std::string_view(name).substr(0, prefix.size()), prefix)) continue;
    if (!sameIgnoringCase(std::string_view(name).substr(name.size() - kExtension.size()), kExtension)) continue;
    const std::string_view digits =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
    // Nine digits at most keep the number within a 32-bit long, so from_chars cannot overflow and
    // its result needs no check.
    if (digits.front() == '0' || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    // This comparison is exact although the pattern ignores case: with PI1.ico written, a listed
    // pi1.ico is still reported.
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    long number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    stale.emplace_back(number, name);
  }
  // The number comes first in each pair, so PI2.ico sorts before PI10.ico, which plain text order
  // would reverse.
  std::sort(stale.begin(), stale.end());
  std::vector<std::string> names;
  for (auto& [number, name] : stale) names.push_back(std::move(name));
  return names;
}

std::optional<std::string> staleFilesWarning(const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string line = std::string(kPrefix);
  for (std::size_t i = 0; i < names.size(); ++i) line += (i == 0 ? "" : ", ") + names[i];
  line += names.size() == 1 ? " is" : " are";
  line += " left from an earlier run: this run did not write ";
  line += names.size() == 1 ? "it" : "them";
  return line;
}

}  // namespace tesselor
