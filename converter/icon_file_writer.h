#pragma once
// IconFileWriter: reads the scan area back from the screen and writes the
// icon image files: 900 zero bytes, then up to 60 icons of 900 pixel bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/palette_converter.h"
#include "platform/output_file.h"

namespace tesselor {

class FileSystem;
class ScreenServices;
struct Options;
struct ScanArea;

// The numbered name: the base name without its last character, the decimal
// digits of the counter, then the extension ("PICTUR1" + ".ico").
std::string numberedName(std::string_view baseName, int counter, std::string_view extension);

class IconFileWriter {
 public:
  IconFileWriter(FileSystem& files, ScreenServices& screen);

  // pixelCount and fileCounter are the program-wide counters (0 at start-up).
  void writeIconImages(const Options& options, const ScanArea& area, const std::string& baseName,
                       const ColourRemapTable& colourRemap, std::int32_t& pixelCount,
                       std::int16_t& fileCounter);
  // Closes the last icon image file, which stays open until the program ends.
  void close();

 private:
  FileSystem& files_;
  ScreenServices& screen_;
  std::optional<OutputFile> current_;
};

}  // namespace tesselor
