/*
 * Turns the command line into a PrepareOptions, or throws UsageError at the first thing wrong with
 * it. parseCommandLine walks the arguments once, setting flags through a table, handing values to
 * the small parsers and gathering everything else as names. Checks that depend on several options
 * wait until the walk is over, so options may come in any order. Only then are the names sorted
 * into inputs and an output.
 */
#include "prepare/prepare_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/ascii_case.h"
#include "prepare/display_targets.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {

// The limits and defaults are typed out here, not built from the constants, so a change to either
// has to be made in both places.
const char* const kUsageText =
    "Usage: tessprep --icons PICTURE... [--output-dir DIR] [options]\n"
    "       tessprep PICTURE [OUTPUT.GIF] [options]\n"
    "       tessprep PICTURE... [--output-dir DIR] [options]\n"
    "With --icons, makes icons of each picture (PNG, JPEG, WebP, TIFF, GIF, ...)\n"
    "in a folder named after it: the GIF87a, the co-ordinate file, the icon image\n"
    "files and index that tesselor writes, and a PNG sheet of the icons.\n"
    "Without it, writes a GIF87a in the reference palette that tesselor reads and\n"
    "prints the command to run next. A GIF's default name is up to 8 letters and\n"
    "digits of PICTURE's name in capitals; final digits are kept and followed by\n"
    "_ (IMG_0042.JPG gives IMG0042_.GIF); one whose icon files would meet another\n"
    "picture's is replaced, and said.\n"
    "\n"
    "  --icons              a folder of icons for each picture\n"
    "  --area L,T,R,B       with --icons: the area made into icons, in the picture's\n"
    "                       pixels (default: all of its whole icons)\n"
    "  --grey               with --icons: four greys (tesselor's G)\n"
    "  --scale              with --icons: every second pixel (S; icons of 60)\n"
    "  --backwards          with --icons: scanned upside down (B)\n"
    "  -f, --force          replace an existing GIF or folder (never the input)\n"
    "  --output-dir DIR     write into DIR, made when missing\n"
    "  --max-pixels N       refuse a picture declaring more than N pixels, before\n"
    "                       decoding it (default 100000000; GIF 16000000, PNG\n"
    "                       200000000 samples, a 16-bit one counting as four)\n"
    "  --mode 0|1|2         tesselor's display mode: 0 is 320 x 200, 1 (the\n"
    "                       default) and 2 are 640 x 480\n"
    "  --size WxH           fit into W x H pixels (each 1 to 65535), not the screen\n"
    "  --crop               fill the screen (or --size), cutting off the rest\n"
    "  --enlarge            enlarge a picture smaller than the screen\n"
    "  --palette reference  remap onto the reference colours (the default)\n"
    "  --palette picture    keep the picture's own colours, at most 256, 16 or 2\n"
    "                       for mode 0, 1 or 2, for tesselor's colour matching\n"
    "                       (with --icons only with --grey or mode 2)\n"
    "  --no-dither          map every pixel to the nearest colour (pixel art)\n"
    "  --background R,G,B   colour under transparent parts (default 0,0,0)\n"
    "  --quiet              print nothing but errors\n"
    "  -h, --help           print this text\n"
    "  --version            print the version\n"
    "\n"
    "Exit status: 0 when every GIF or folder is written, 1 when any picture\n"
    "failed, 2 for a wrong command line, 128 + N after signal N.\n";

namespace {

// The whole text must be one number: from_chars stops at the first character it cannot use, so
// "12a" leaves next short of the end and is refused, as is a value too big for int. A leading
// minus is accepted, so callers that want no negatives check for them; a plus or a space is not.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || next != end) return std::nullopt;
  return value;
}

// "WxH" (or "WXH"): two runs of digits, each 1 to 65535.
PictureSize parseSize(std::string_view text) {
  // The split is at the first cross, so in "1x2x3" the second part is "2x3" and fails the digits
  // test.
  const std::size_t cross = text.find_first_of("xX");
  const auto digitsOnly = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (cross == std::string_view::npos || !digitsOnly(text.substr(0, cross)) || !digitsOnly(text.substr(cross + 1))) {
    throw UsageError("--size wants WxH, such as 640x480, not '" + std::string(text) + "'");
  }
  // Anything unusable becomes one more than the largest side, so the range check below reports it
  // along with a plain 0 or 70000.
  const auto side = [](std::string_view digits) {
    // More than six digits is out of range whatever they are.
    return digits.size() > 6 ? kLargestSide + 1 : wholeNumber(digits).value_or(kLargestSide + 1);
  };
  const int width = side(text.substr(0, cross));
  const int height = side(text.substr(cross + 1));
  if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) {
    throw UsageError("--size " + std::string(text) + " is out of range: width and height run from 1 to 65535");
  }
  return {width, height};
}

std::array<std::uint8_t, 3> parseColour(std::string_view text) {
  std::array<std::uint8_t, 3> colour{};
  std::string_view rest = text;
  for (std::size_t component = 0; component < 3; ++component) {
    const std::size_t comma = rest.find(',');
    // The last component takes all that is left, commas included: "1,2,3,4" ends with "3,4", which
    // is no whole number, so a fourth value is refused.
    const std::string_view part = component < 2 ? rest.substr(0, comma) : rest;
    const std::optional<int> value = wholeNumber(part);
    // The missing comma is tested for the first two components only, and before the step past it
    // below; the value is tested for presence before it is read.
    if ((component < 2 && comma == std::string_view::npos) || !value || *value < 0 || *value > 255) {
      throw UsageError("--background wants R,G,B with each 0 to 255, not '" + std::string(text) + "'");
    }
    colour[component] = static_cast<std::uint8_t>(*value);
    if (component < 2) rest = rest.substr(comma + 1);
  }
  return colour;
}

long long parsePixelLimit(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  // The empty test comes before text[0] is read. Zero is refused because pixelLimitFor takes 0 to
  // mean that no limit was given.
  if (text.empty() || text[0] == '+' || error != std::errc() || next != end || value < 1) {
    throw UsageError("--max-pixels wants a whole number of at least 1, not '" + std::string(text) + "'");
  }
  return value;
}

// "L,T,R,B": four whole numbers of at least 0, the right and bottom edges
// past the left and top ones, inside the mode's screen.
IconArea parseArea(std::string_view text) {
  // Only the form is settled here. checkIconOptions compares the edges with each other and with
  // the screen, since --mode may come after --area.
  IconArea area;
  // In the order the edges are typed, so the loop can fill them by index.
  int* edges[] = {&area.left, &area.top, &area.right, &area.bottom};
  std::string_view rest = text;
  for (std::size_t edge = 0; edge < 4; ++edge) {
    const std::size_t comma = rest.find(',');
    const std::string_view part = edge < 3 ? rest.substr(0, comma) : rest;
    // Digits only keeps out a minus sign, so no edge is negative, and six digits cannot overflow
    // an int. An empty part passes both tests and is refused by wholeNumber.
    const std::optional<int> value = part.size() <= 6 && part.find_first_not_of("0123456789") == std::string_view::npos
                                         ? wholeNumber(part)
                                         : std::nullopt;
    if ((edge < 3 && comma == std::string_view::npos) || !value) {
      throw UsageError("--area wants LEFT,TOP,RIGHT,BOTTOM in pixels, such as 0,0,300,180, not '" + std::string(text) +
                       "'");
    }
    *edges[edge] = *value;
    if (edge < 3) rest = rest.substr(comma + 1);
  }
  return area;
}

// The checks that need every option: the area against the mode's screen,
// and what --icons alone takes.
void checkIconOptions(const PrepareOptions& options) {
  if (!options.icons) {
    // An area is known by areaGiven, not by its numbers, so even 0,0,0,0 counts as given.
    if (options.areaGiven || options.grey || options.scale || options.backwards) {
      throw UsageError("--area, --grey, --scale and --backwards go with --icons");
    }
    return;
  }
  if (options.palette == PaletteChoice::Picture && !options.grey && options.mode != 2) {
    throw UsageError(
        "--palette picture wants tesselor's colour matching, which --icons does not run: give --grey, "
        "or leave the palette to the reference colours");
  }
  if (!options.areaGiven) return;
  const IconArea& area = options.area;
  const DisplayTarget& target = displayTarget(options.mode);
  const std::string shown = std::to_string(area.left) + "," + std::to_string(area.top) + "," +
                            std::to_string(area.right) + "," + std::to_string(area.bottom);
  // The right and bottom edges are exclusive, so an area may end exactly at the screen's width and
  // height. Left and top need no test of their own: the size check below puts them before the
  // other two.
  if (area.right > target.screenWidth || area.bottom > target.screenHeight) {
    throw UsageError("the area " + shown + " lies outside the " + std::to_string(target.screenWidth) + " x " +
                     std::to_string(target.screenHeight) + " screen of mode " + std::to_string(options.mode));
  }
  const int step = iconStep(options);
  // Also catches edges in the wrong order, whose difference is negative. With a step of 60, an
  // area from 10 to 69 is 59 wide and is refused; from 10 to 70 it passes.
  if (area.right - area.left < step || area.bottom - area.top < step) {
    throw UsageError("the area " + shown + " holds no whole icon of " + std::to_string(step) + " x " +
                     std::to_string(step) + " pixels");
  }
}

// The options that take no value, each setting its field.
struct FlagOption {
  const char* name;
  // A pointer to member, so that one line in parseCommandLine can set whichever field the table
  // names.
  bool PrepareOptions::*field;
};

// Each entry sets its field to true, which is why --no-dither, which clears one, is handled apart.
// Two spellings may share a field, as --force and -f do.
constexpr FlagOption kFlags[] = {
    {"--crop", &PrepareOptions::crop},
    {"--enlarge", &PrepareOptions::enlarge},
    {"--quiet", &PrepareOptions::quiet},
    {"--icons", &PrepareOptions::icons},
    {"--grey", &PrepareOptions::grey},
    {"--scale", &PrepareOptions::scale},
    {"--backwards", &PrepareOptions::backwards},
    {"--force", &PrepareOptions::force},
    {"-f", &PrepareOptions::force},
};

bool endsWithGif(const std::string& name) {
  // The length test comes first, as the subtraction would wrap round on a shorter name.
  return name.size() >= 4 && asciiUpper(std::string_view(name).substr(name.size() - 4)) == ".GIF";
}

// The names: INPUT and OUTPUT, or the inputs of a batch.
void takeNames(PrepareOptions& options, const std::vector<std::string>& names) {
  if (names.empty()) throw UsageError("no picture named");
  for (const std::string& name : names) {
    if (name.empty()) throw UsageError("an empty name");
  }
  // Two names are ambiguous: "a.png b.gif" means input and output, while "a.png b.png" is a batch
  // of two. With --output-dir or --icons, "b.gif" is an input as well. This reads options, so it
  // has to run after all of them are parsed.
  if (names.size() == 2 && endsWithGif(names[1]) && options.outputDirectory.empty() && !options.icons) {
    options.inputs = {names[0]};
    options.output = names[1];
  } else {
    options.inputs = names;
  }
}

}  // namespace

// When an option is repeated, the last value stands. --help and --version return at once, so later
// arguments are not read and the closing checks do not run, but a fault before them is still
// thrown.
PrepareOptions parseCommandLine(const std::vector<std::string>& arguments) {
  PrepareOptions options;
  std::vector<std::string> names;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as names; takeNames then refuses the empty one.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      names.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = argument;
    std::optional<std::string> attached;
    // The split is at the first equals sign, so "--output-dir=a=b" gives the value "a=b".
    if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    }
    // Takes the part after the equals sign, or else moves i on to the next argument, so it must be
    // called just once for an option. The next argument is taken whatever it looks like: in
    // "--output-dir --quiet" the directory is "--quiet".
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError(name + " wants a value");
      return arguments[++i];
    };
    // The name must match in full, so short options cannot be joined or long ones shortened.
    const FlagOption* flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                          [&](const FlagOption& option) { return name == option.name; });
    if (flag != std::end(kFlags)) {
      if (attached) throw UsageError(name + " takes no value");
      options.*(flag->field) = true;
    } else if (name == "--mode") {
      const std::string text = value();
      if (text != "0" && text != "1" && text != "2") throw UsageError("--mode is 0, 1 or 2, not '" + text + "'");
      options.mode = text[0] - '0';
    } else if (name == "--size") {
      options.size = parseSize(value());
      options.sizeGiven = true;
    } else if (name == "--palette") {
      const std::string text = value();
      if (text == "reference") {
        options.palette = PaletteChoice::Reference;
      } else if (text == "picture") {
        options.palette = PaletteChoice::Picture;
      } else {
        throw UsageError("--palette is reference or picture, not '" + text + "'");
      }
    } else if (name == "--background") {
      options.background = parseColour(value());
    } else if (name == "--area") {
      options.area = parseArea(value());
      options.areaGiven = true;
    } else if (name == "--no-dither") {
      if (attached) throw UsageError(name + " takes no value");
      options.dither = false;
    } else if (name == "--output-dir") {
      options.outputDirectory = value();
      // Reached by "--output-dir=" or an empty argument. An empty directory has to be refused, as
      // takeNames reads it as the option not being given.
      if (options.outputDirectory.empty()) throw UsageError("--output-dir wants a directory, not ''");
    } else if (name == "--max-pixels") {
      options.pixelLimit = parsePixelLimit(value());
    } else if ((name == "--help" || name == "-h") && !attached) {
      options.request = Request::Help;
      return options;
    } else if (name == "--version" && !attached) {
      options.request = Request::Version;
      return options;
    } else {
      throw UsageError("unknown option '" + argument + "'");
    }
  }
  // Runs before the names are looked at, so a clash of icon options is reported ahead of a missing
  // picture.
  checkIconOptions(options);
  takeNames(options, names);
  return options;
}

}  // namespace tesselor::prepare
