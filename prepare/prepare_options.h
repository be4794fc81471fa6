#pragma once
// The tessprep command line: INPUT [OUTPUT] and the options, in any order,
// with "--" ending the options. Long options take their value as the next
// argument or after "=".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselor::prepare {

enum class PaletteChoice { Reference, Picture };
enum class Request { Run, Help, Version };

struct PictureSize {
  int width = 0;
  int height = 0;
};

struct PrepareOptions {
  Request request = Request::Run;
  std::string input;
  std::string output;  // empty: the default name from the input's name
  int mode = 1;        // the converter's option letter 0, 1 or 2
  bool sizeGiven = false;
  PictureSize size;  // with sizeGiven: the box fitted to instead of the screen
  bool crop = false;
  bool enlarge = false;
  bool dither = true;
  bool quiet = false;
  PaletteChoice palette = PaletteChoice::Reference;
  std::array<std::uint8_t, 3> background{0, 0, 0};
};

// The largest width or height a GIF can hold.
inline constexpr int kLargestSide = 65535;

// Throws UsageError for a malformed command line, PrepareError for a size
// that is well formed but outside 1 to 65535.
PrepareOptions parseCommandLine(const std::vector<std::string>& arguments);

// What --help prints.
extern const char* const kUsageText;

}  // namespace tesselor::prepare
