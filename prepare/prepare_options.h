#pragma once
// The tessprep command line: the names and the options, in any order, with
// "--" ending the options. Long options take their value as the next
// argument or after "=". Two names of which the second ends in ".GIF" (in
// any case) are INPUT and OUTPUT; any other list of names (and every list
// with --output-dir) is a batch of inputs, each written under its default
// name.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselor::prepare {

// The most pixels a picture may declare (width x height as stored) before
// it is decoded, unless --max-pixels says otherwise: 100 M; for a GIF,
// whose decoder holds the whole frame in memory (4 bytes a pixel, and a
// copy), 16 M; for a PNG, whose decoding takes about a second for 250 MB
// of 8-bit samples, as many as make 200 M samples, a 16-bit one counting
// as four (66 M pixels of 8-bit RGB, 12.5 M of 16-bit RGBA). So that any
// file of up to a megabyte is done or refused within about a second and
// 256 MB on one core.
inline constexpr long long kDefaultPixelLimit = 100'000'000;
inline constexpr long long kDefaultGifPixelLimit = 16'000'000;
inline constexpr long long kDefaultPngSampleBytes = 200'000'000;

enum class PaletteChoice { Reference, Picture };
enum class Request { Run, Help, Version };

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The area of the picture made into icons, in its pixels: LEFT,TOP to
// RIGHT,BOTTOM.
struct IconArea {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct PrepareOptions {
  Request request = Request::Run;
  std::vector<std::string> inputs;  // one or more
  std::string output;               // empty: the default name from each input's name
  std::string outputDirectory;      // where default names go; empty: the current directory
  bool force = false;               // an existing output is replaced
  long long pixelLimit = 0;         // --max-pixels; 0: the defaults above
  int mode = 1;                     // the converter's option letter 0, 1 or 2
  bool sizeGiven = false;
  PictureSize size;  // with sizeGiven: the box fitted to instead of the screen
  bool crop = false;
  bool enlarge = false;
  bool dither = true;
  bool quiet = false;
  PaletteChoice palette = PaletteChoice::Reference;
  std::array<std::uint8_t, 3> background{0, 0, 0};
  // --icons: a folder of icons for each picture, the converter run in the
  // process; the options below only with it.
  bool icons = false;
  bool areaGiven = false;
  IconArea area;           // with areaGiven, inside the mode's screen
  bool grey = false;       // the converter's G (mode 2 always takes it)
  bool scale = false;      // S
  bool backwards = false;  // B
};

// The side of an icon on the screen: 30 pixels, 60 with --scale.
inline int iconStep(const PrepareOptions& options) { return options.scale ? 60 : 30; }

// The largest width or height a GIF can hold.
inline constexpr int kLargestSide = 65535;

// Throws UsageError for a wrong command line, every option value that
// cannot be used among it (a size outside 1 to 65535 too).
PrepareOptions parseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
extern const char* const kUsageText;

}  // namespace tesselor::prepare
