#pragma once
// IconFileWriter: reads the scan area back from the screen and writes the
// icon image files: 900 zero bytes, then up to 60 icons of 900 pixel bytes.
//
// Icon image file (no records, no line ends, no end-of-file byte):
//   offset 0        900 bytes  all 0
//   offset 900 * n  900 bytes  icon n, n = 1 .. 60
// Pixel bytes come band after band (30 rows, 60 with option S), within a band
// column after column, within a column row after row; after every 54000 pixel
// bytes the writer goes on in the next numbered file.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/palette_converter.h"
#include "platform/output_file.h"

namespace tesselor {

class FileSystem;
class ScreenServices;
struct BandWalk;
struct Options;
struct ScanArea;

// The numbered name: the base name without its last character, the decimal
// digits of the counter, then the extension ("PICTUR1" + ".ico"). A base name
// of one character gives digits only ("1.ico"); so does an empty one.
std::string numberedName(std::string_view baseName, int counter, std::string_view extension);

// The file counter after `counter`. A base name ending in a digit would give
// one numbered name equal to the first file's own name ("PIC1" and counter 1
// give "PIC1.ico"), which would overwrite icons 1-60 while the index still
// lists them; that counter is skipped (letter case aside), by the icon files
// and the index alike. Error 6 past 32767.
std::int16_t nextFileCounter(std::string_view baseName, std::int16_t counter);

// The byte written for each pixel value 0..255, by display mode and option N:
// without N the colour remap table's entry (its low 8 bits); with N in mode
// 13 the value / 16 rounded half to even (0..16), in modes 12 and 11 the
// value itself (mode 11 thus gives 0 for pixel 0 and 1 for pixel 1).
std::array<std::uint8_t, 256> pixelByteTable(int displayMode, bool noPaletteConversion,
                                             const ColourRemapTable& colourRemap);

// The first screen row below every row that writeIconImages reads with these
// options and this area (0 when it reads none): rows from there down may be
// left undrawn without changing a byte it writes. Raises nothing; an area that
// would make the walk raise error 6 gives INT64_MAX (every row).
std::int64_t scanRowsEnd(const Options& options, const ScanArea& area);

class IconFileWriter {
 public:
  IconFileWriter(FileSystem& files, ScreenServices& screen);

  // Reads the scan area back from the screen (a band at a time from its
  // pixels; pixel by pixel through getPixel in text mode),
  // writes the icon image files, then beeps. pixelCount and fileCounter are the program-wide
  // counters (0 at start-up). The last file stays open until close(). A file
  // that cannot be created, written or closed raises its numbered error at
  // that moment (61 for a full disk); files written so far stay.
  void writeIconImages(const Options& options, const ScanArea& area, const std::string& baseName,
                       const ColourRemapTable& colourRemap, std::int32_t& pixelCount, std::int16_t& fileCounter);
  // Closes the last icon image file, which stays open until the program ends.
  void close();

 private:
  // Closes the current file, if any, then creates `name` and writes its 900
  // zero bytes.
  void openIconFile(const std::string& name);
  // Closes the full file and opens the next numbered one.
  void startNextFile(const std::string& baseName, std::int32_t& pixelCount, std::int16_t& fileCounter);
  // The pixel bytes of band `band` of the walk, in the walk's order, to `out`
  // (room for walk.steps()), read straight from the screen's pixels;
  // returns how many (option S skips some).
  std::size_t gatherBand(std::uint8_t* out, const BandWalk& walk, std::int64_t band,
                         const std::array<std::uint8_t, 256>& pixelBytes);
  // The same band through getPixel, a pixel at a time, each byte written to
  // the file at once.
  void walkPixelByPixel(const BandWalk& walk, std::int64_t band, const std::array<std::uint8_t, 256>& pixelBytes,
                        const std::string& baseName, std::int32_t& pixelCount, std::int16_t& fileCounter);
  // Writes the first `count` bytes of band_, going on in the next numbered
  // file after every 54000 pixel bytes.
  void emitPixelBytes(std::size_t count, const std::string& baseName, std::int32_t& pixelCount,
                      std::int16_t& fileCounter);

  FileSystem& files_;
  ScreenServices& screen_;
  std::optional<OutputFile> current_;
  // One band's pixel bytes, for a band that does not go straight into the
  // file's buffer.
  std::vector<std::uint8_t> band_;
};

}  // namespace tesselor
