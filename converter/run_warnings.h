#pragma once
// Warnings where a run that did its job gives less than it seems to: the
// icon image files and the index do not agree, a key typed ahead cut
// decoding short, numbered icon image files of an earlier run are left
// beside this run's. Each is one line for standard error, shown once the
// terminal is the shell's again; the transcript stays as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/options.h"
#include "converter/scan_area.h"

namespace tesselor {

class FileSystem;

// What a run hands back besides its status.
struct RunWarnings {
  // Standard input is no terminal: a key that ends decoding was typed ahead
  // (a stray byte), not pressed by someone watching the picture.
  bool keysTypedAhead = false;
  // Each "tesselor: warning: ...", without its line end.
  std::vector<std::string> lines;
};

// Why the icon image files and the index of this scan area (as the scan
// area stage left it, with the options' final S and B) do not agree, and the
// nearest area that does with the same left and top.
struct AreaAgreement {
  std::vector<std::string> reasons;  // empty when they agree
  std::optional<ScanArea> nearest;   // none when no area from that corner agrees
};

// They agree when the index's record k names the k-th icon stored: the area
// holds pixels; its width is a whole number of icons (30 pixels, 60 with S),
// so no icon runs across two bands; with S the columns read are even (an odd
// one is never written); without S the index's rows (the height / 30
// rounded up) are no more than the bands written (rounded to the nearest,
// halves to even); with S and B the last band does not reach above row 0
// (where odd rows are written too).
AreaAgreement checkAreaAgreement(const Options& options, const ScanArea& area);

// The warning for an area that does not agree; none when it agrees.
std::optional<std::string> areaWarning(const Options& options, const ScanArea& area, const std::string& indexName);

// The warning for a key typed ahead that ended decoding before the
// picture's end code, in image row `row` (counted from 1) of `imageHeight`.
std::string typedKeyWarning(std::int64_t row, std::int64_t imageHeight);

// The warning for a screenshot that was not written, `reason` "PATH: why".
std::string screenshotWarning(const std::string& reason);

// The image data ended (its end code, or the file's end) in image row `row`
// (counted from 0) of `imageHeight`, above `scanEnd`, the first screen row
// below every row the icon scan reads (the image's top at screen row
// `imageTop`): the rows from there down that the icons hold are not the
// picture's. None when the data reached its last row or the scan ends above.
std::optional<std::string> shortDataWarning(const std::string& pictureName, std::int64_t row, std::int64_t imageHeight,
                                            std::int64_t imageTop, std::int64_t scanEnd);

// The characters the command-line walk passed over, named; none when there
// are none.
std::optional<std::string> passedOverWarning(const PassedOver& passed);

// The image reaches past the right or bottom edge of the mode's screen: only
// the part on the screen is converted. None when it fits.
std::optional<std::string> beyondScreenWarning(const Options& options, const std::string& pictureName, int imageLeft,
                                               int imageTop, int imageWidth, int imageHeight);

// Why the option error ends the run for this scan area (taken from the
// co-ordinate file): it lies outside the mode's screen, or an edge is below
// its least value.
std::string scanAreaRefusal(const Options& options, const ScanArea& area);

// `text` with every byte that is no printable ASCII character as \xHH, for a
// line on standard error.
std::string visibleText(std::string_view text);

// The files of the current directory named as the numbered icon image files
// of `baseName` (the base name without its last character, digits without a
// leading zero, ".ico", in any case) that this run did not write: it wrote
// the numbered files up to `lastCounter` (0: none), under exactly their
// names. Sorted by their number, then by name.
std::vector<std::string> staleIconFiles(FileSystem& files, const std::string& baseName, std::int16_t lastCounter);

// The warning that names them; none when there are none.
std::optional<std::string> staleFilesWarning(const std::vector<std::string>& names);

}  // namespace tesselor
