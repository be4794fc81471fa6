#pragma once
// Pictures for the tests, written and read by giflib (a real, independent
// GIF encoder and decoder), and a few ways of making pixel data.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselor::testing {

using Bytes = std::vector<std::uint8_t>;

struct Colour {
  std::uint8_t red, green, blue;
};

struct Picture {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int bitsPerPixel = 8;               // colour table of 2^bitsPerPixel entries
  std::vector<Colour> colours;        // filled up to 2^bitsPerPixel with black
  std::vector<std::uint8_t> indices;  // width x height, row-major
  int backgroundIndex = 0;
};

// A GIF87a file of the picture, encoded by giflib (EGifSpew).
Bytes encodeWithGiflib(const Picture& picture);

// The first image's indices as giflib decodes them (DGifSlurp); empty when
// giflib refuses the file.
std::vector<std::uint8_t> decodeWithGiflib(const Bytes& file);

// Pixel patterns: every pixel one colour; a smooth, noisy photo-like pattern
// over all colours; a random dither.
Picture flatPicture(int width, int height, int bitsPerPixel, std::uint8_t index);
Picture photoLikePicture(int width, int height, int bitsPerPixel, unsigned seed = 1);
Picture ditheredPicture(int width, int height, int bitsPerPixel, unsigned seed = 1);

// A colour table of 2^bitsPerPixel entries with distinct colours.
std::vector<Colour> rampColours(int bitsPerPixel);

}  // namespace tesselor::testing
