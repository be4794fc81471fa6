#pragma once
// PictureLoader: reads a picture file with libvips, fits it (PictureFitting)
// and hands back 8-bit RGBA pixels in sRGB, transparency flattened onto
// the background colour, every alpha 255.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "prepare/library_start.h"
#include "prepare/picture_fitting.h"

namespace tesselor::prepare {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;   // width x height x 4, row by row
  std::vector<std::string> warnings;  // libvips' warnings on the way, each once
};

// The most pixels a written picture may have: the remapping holds the whole
// picture (four bytes a pixel, and the indices) in memory.
inline constexpr long long kLargestPicture = 16384LL * 16384LL;

// Starts libvips once for the program (loaders that libvips marks as not
// made for untrusted input are turned off) and stops it at the end.
class ImageLibrary {
 public:
  // libvips' warnings are collected for the picture being loaded. Its
  // loadable modules are loaded only when `picturePath` may need one (see
  // the source).
  ImageLibrary(const char* programName, const std::string& picturePath);
  ImageLibrary(const char* programName, LibraryStart start);
  ~ImageLibrary();
  ImageLibrary(const ImageLibrary&) = delete;
  ImageLibrary& operator=(const ImageLibrary&) = delete;
};

// How `picturePath` needs libvips started: with its modules only for a
// file that may need one.
LibraryStart libraryStartFor(const std::string& picturePath);

// A picture is decoded and handed on in bands of rows: at least this many
// rows, at most this many bands.
inline constexpr int kShortestBand = 24;
inline constexpr int kMostBands = 16;
int bandCountFor(int height);

// Called as each band of rows [top, bottom) of `picture` is complete, from
// the top down; rows above `bottom` stay as they are until the load ends.
using BandReady = std::function<void(const RgbaPicture& picture, int top, int bottom)>;

// Loads into `picture`, calling `bandReady` (when given) after each band.
// Throws PrepareError, naming the file, for a missing file, anything but a
// regular file, an empty file, an unknown format, a damaged or truncated
// picture, and a fitted size over kLargestPicture.
void loadPicture(const std::string& path, const FitRequest& request, const std::array<std::uint8_t, 3>& background,
                 RgbaPicture& picture, const BandReady& bandReady);

}  // namespace tesselor::prepare
