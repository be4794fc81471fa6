#include "prepare/prepare_run.h"

#include <algorithm>

#include "prepare/display_targets.h"
#include "prepare/gif87_encoder.h"
#include "prepare/output_name.h"
#include "prepare/palette_mapping.h"
#include "prepare/picture_loader.h"
#include "prepare/prepare_error.h"
#include "prepare/prepare_options.h"
#include "prepare/replacing_file.h"

namespace tesselor::prepare {
namespace {

constexpr int kIconSide = 30;

// The option letters tesselor wants for the written picture: N where the
// pixel values are the colour values, G for the two-colour picture (whose
// grey match gives 0 and 15), none where the user matches the colours.
std::string converterOptions(const PrepareOptions& options) {
  std::string letters = std::to_string(options.mode);
  if (options.palette == PaletteChoice::Reference) letters += options.mode == 2 ? "G" : "N";
  return letters;
}

// The shell's quoting, where a name needs it.
std::string shellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+,") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

void printSummary(const PrepareOptions& options, const std::string& outputPath, const IndexedPicture& picture,
                  std::ostream& output) {
  const DisplayTarget& target = displayTarget(options.mode);
  const std::string command =
      "tesselor " + shellWord(converterPictureName(outputPath)) + " " + converterOptions(options);
  output << outputPath << ": " << picture.width << " x " << picture.height << ", "
         << (options.palette == PaletteChoice::Reference ? "reference colours" : "its own colours") << ", for mode "
         << options.mode << " (" << target.screenWidth << " x " << target.screenHeight << "); tesselor scans 0,0 to "
         << target.scanRight << "," << target.scanBottom << " by default\n";
  // A picture smaller than the default area: the answers that make tscor
  // keep the scan inside it, in whole icons.
  const int right = std::min(picture.width, target.scanRight) / kIconSide * kIconSide;
  const int bottom = std::min(picture.height, target.scanBottom) / kIconSide * kIconSide;
  const bool smaller = picture.width < target.scanRight || picture.height < target.scanBottom;
  if (smaller && right >= kIconSide && bottom >= kIconSide) {
    output << "printf '0\\n0\\n" << right << "\\n" << bottom << "\\n' | tscor && " << command << "-\n";
  } else {
    output << command << "\n";
  }
}

int prepare(const char* programName, const PrepareOptions& options, std::ostream& output, std::ostream& errors) {
  const std::string outputPath = options.output.empty() ? defaultOutputName(options.input) : options.output;
  if (!options.output.empty() && !options.quiet) {
    if (const auto warning = outputNameWarning(outputPath)) errors << "tessprep: warning: " << *warning << "\n";
  }
  ImageLibrary library(programName, options.input);
  RgbaPicture picture;
  IndexedPicture indexed;
  if (options.palette == PaletteChoice::Reference) {
    // Each band is remapped while the next one decodes.
    ReferenceMapper mapper(options.mode, options.dither);
    loadPicture(options.input, fitRequestFor(options), options.background, picture,
                [&](const RgbaPicture& loaded, int top, int bottom) { mapper.startBand(loaded, top, bottom); });
    indexed = mapper.finish();
  } else {
    loadPicture(options.input, fitRequestFor(options), options.background, picture, {});
    indexed = quantisePicture(picture, displayTarget(options.mode).pictureColours, options.dither);
  }
  if (!options.quiet) {
    for (const std::string& warning : picture.warnings) {
      errors << "tessprep: " << options.input << ": warning: " << warning << "\n";
    }
  }
  replaceFile(outputPath, encodeGif87(indexed));
  if (!options.quiet) printSummary(options, outputPath, indexed, output);
  return 0;
}

}  // namespace

int runPrepare(const char* programName, const std::vector<std::string>& arguments, std::ostream& output,
               std::ostream& errors) {
  try {
    const PrepareOptions options = parseCommandLine(arguments);
    if (options.request == Request::Help) {
      output << kUsageText;
      return 0;
    }
    if (options.request == Request::Version) {
      output << "tessprep " << TESSPREP_VERSION << "\n";
      return 0;
    }
    return prepare(programName, options, output, errors);
  } catch (const UsageError& error) {
    errors << "tessprep: " << error.what() << "\nTry 'tessprep --help' for more information.\n";
    return 2;
  } catch (const PrepareError& error) {
    errors << "tessprep: " << error.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    errors << "tessprep: out of memory\n";
    return 1;
  }
}

}  // namespace tesselor::prepare
