#pragma once
// Names: the default output name made from the input's name, the warning
// for an output name that the converter's numbered icon files would not
// suit, and the name to give tesselor for the written picture.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselor::prepare {

// The part of `path` after its last "/".
std::string_view fileNameOf(std::string_view path);
// The file name without its last extension; a leading dot is no extension.
std::string_view stemOf(std::string_view fileName);

// The base name of the converter's files for a picture: the letters and
// digits of the input's file name (without directory and extension), in
// capitals, every other character left out. A name ending in a letter
// keeps its first 8 characters, digits the cut leaves at the end dropped
// (holiday2024beach.png gives HOLIDAY). A name ending in digits keeps
// them, the last 7 at most, after as much of its start as fits in 7, and
// then "_" (IMG_0042.JPG gives IMG0042_, DSC01234.JPG DS01234_). The
// converter names its numbered icon files by putting a counter in place of
// the last character: a last digit d would make the d-th numbered file
// take the first one's name, while the "_" is the place of the counter
// (IMG0042_.ico, IMG00421.ico, ...), so photographs whose names differ
// only in their digits get bases whose icon files never meet. "PICTURE"
// when there is no letter or digit.
std::string defaultBaseName(std::string_view inputPath);

// defaultBaseName with ".GIF".
std::string defaultOutputName(std::string_view inputPath);

// A one-line warning for an output whose base name is longer than 8
// characters, ends in a digit or holds a blank; none for a fitting name.
std::optional<std::string> outputNameWarning(std::string_view outputPath);

// Whether the converter's files for two base names (each uppercase or not,
// compared whatever their case) can share a name: BASE.GIF, BASE.TIX,
// BASE.ico and the numbered icon files, the base without its last
// character followed by a counter (1, 2, ... without leading zeros), with
// ".ico". So "F" and "V" overlap (both number theirs "1.ico"), as do
// "PICA" and "PICB" ("PIC1.ico"), and "F" and "1X" ("11.ico").
bool iconFamiliesOverlap(std::string_view base, std::string_view otherBase);

// The names tried, in order, in place of a default base name whose files
// would collide: the base cut to 7 characters followed by one letter A to
// Z, then cut to 6 followed by two letters AA to ZZ. None ends in a digit.
std::vector<std::string> replacementBases(std::string_view base);

// What to type after "tesselor" to open the output: the name without its
// ".GIF" when that leaves no "." in it (the converter adds ".GIF" to a name
// without one, and finds it whatever its case), else the name as it stands.
std::string converterPictureName(std::string_view outputPath);

}  // namespace tesselor::prepare
