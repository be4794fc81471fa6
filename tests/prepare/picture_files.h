#pragma once
// Source pictures for tessprep's tests, written by the real libraries of
// each format (libpng, giflib, libvips for JPEG, WebP and TIFF), from a
// grid of reference colour values that is also the tests' model.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gif_fixtures.h"

namespace tesselor::testing {

// Colour values 0 to 15 of the reference palette, row by row; -1 is a
// transparent pixel.
struct ColourGrid {
  int width = 0;
  int height = 0;
  std::vector<int> values;
  int at(int x, int y) const {
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// A grid whose colour value is `valueOf(x, y)`.
template <typename ValueOf>
ColourGrid makeGrid(int width, int height, ValueOf valueOf) {
  ColourGrid grid{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) grid.values.push_back(valueOf(x, y));
  }
  return grid;
}

// The 8-bit component for a 6-bit reference component: 4 times it, which
// the converter divides by 4 back into the reference component.
struct Rgb8 {
  std::uint8_t red, green, blue;
};
Rgb8 referenceRgb(int colourValue);

enum class PngKind { Rgb8, Rgba16, Grey8, Palette8 };

// Grey8 wants only the reference greys (0, 13, 14, 15); Rgba16 writes -1 as
// alpha 0; Palette8 has one palette entry per reference colour.
void writePng(const std::filesystem::path& path, const ColourGrid& grid, PngKind kind);

// An 8-bit palette PNG of the grid's values as indices into `colours`.
void writePalettePng(const std::filesystem::path& path, const ColourGrid& indices, const std::vector<Colour>& colours);

// An 8-bit grey PNG of one grey level.
void writeFlatGreyPng(const std::filesystem::path& path, int width, int height, std::uint8_t level);

// JPEG (quality 95) with an EXIF orientation tag, lossless WebP, TIFF.
void writeJpeg(const std::filesystem::path& path, const ColourGrid& grid, int orientation);
void writeLosslessWebp(const std::filesystem::path& path, const ColourGrid& grid);
void writeTiff(const std::filesystem::path& path, const ColourGrid& grid);
// An AVIF (lossy): a picture that libvips reads only through its modules.
void writeAvif(const std::filesystem::path& path, const ColourGrid& grid);
// A TIFF of float CIE Lab samples, converted by libvips from the grid's
// sRGB colours.
void writeLabTiff(const std::filesystem::path& path, const ColourGrid& grid);

// A GIF89a of two frames, each behind a graphic control extension with a
// delay: `first`, then `second`.
void writeGifAnimation(const std::filesystem::path& path, const ColourGrid& first, const ColourGrid& second);

// A PNG whose header declares width x height 8-bit RGB pixels, followed by
// a few rows of image data and no end: libpng fails when it runs out.
void writeDeclaredHugePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

// A whole, valid 1-bit grey PNG of zeros (it compresses to almost nothing:
// 65535 x 65535 is about half a megabyte).
void writeBlankOneBitPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height);

}  // namespace tesselor::testing
