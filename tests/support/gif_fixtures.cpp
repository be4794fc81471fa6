/*
 * Makes test pictures and turns them into GIF files and back with giflib, all in memory. The
 * encoder and decoder hand giflib a callback and a pointer to their own state, which the callback
 * gets back through UserData. The picture makers all start from a flat picture with a computed
 * colour table; two of them then overwrite its indices with seeded patterns.
 */
#include "support/gif_fixtures.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

namespace tesselor::testing {
namespace {

// Returning the full count tells giflib that the write succeeded.
int writeToVector(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

// A read position in a file that the caller owns; the bytes must outlive the decoding.
struct Reader {
  const Bytes* bytes;
  std::size_t position;
};

int readFromVector(GifFileType* gif, GifByteType* bytes, int count) {
  auto* in = static_cast<Reader*>(gif->UserData);
  // The request is cut to what is left, so at the end giflib gets a short count, then 0, and
  // nothing is read beyond the vector.
  std::size_t available = in->bytes->size() - in->position;
  std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(count));
  std::memcpy(bytes, in->bytes->data() + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

}  // namespace

// Each channel steps by an odd number modulo 256, so no two entries of a table of up to 256 are
// equal. Entry 3 is red 111, green 313 - 256 = 57, blue 216.
std::vector<Colour> rampColours(int bitsPerPixel) {
  const int count = 1 << bitsPerPixel;
  std::vector<Colour> colours(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    colours[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>((i * 37) & 0xFF),
                                            static_cast<std::uint8_t>((i * 91 + 40) & 0xFF),
                                            static_cast<std::uint8_t>((255 - i * 13) & 0xFF)};
  }
  return colours;
}

Bytes encodeWithGiflib(const Picture& picture) {
  // Written line by line: EGifSpew leaks its image list in giflib 5.2.
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeToVector, &error);
  if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
  EGifSetGifVersion(gif, false);  // GIF87a
  const int count = 1 << picture.bitsPerPixel;
  // The table has the full power of two that giflib demands: missing colours stay black and
  // surplus ones are left out.
  std::vector<GifColorType> table(static_cast<std::size_t>(count), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < picture.colours.size() && i < table.size(); ++i) {
    table[i] = {picture.colours[i].red, picture.colours[i].green, picture.colours[i].blue};
  }
  ColorMapObject* map = GifMakeMapObject(count, table.data());
  // The screen reaches just to the image's right and bottom edges: left 10 and width 100 give 110.
  // A failed step skips the later ones.
  bool written =
      EGifPutScreenDesc(gif, picture.left + picture.width, picture.top + picture.height, picture.bitsPerPixel,
                        picture.backgroundIndex, map) == GIF_OK &&
      EGifPutImageDesc(gif, picture.left, picture.top, picture.width, picture.height, false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<std::size_t>(picture.width));
  for (int y = 0; written && y < picture.height; ++y) {
    // The copy has no bounds check, so `indices` must hold width times height entries, row after
    // row from the top.
    std::copy_n(picture.indices.begin() + static_cast<std::ptrdiff_t>(y) * picture.width, picture.width, row.begin());
    written = EGifPutLine(gif, row.data(), picture.width) == GIF_OK;
  }
  // giflib keeps its own copy of the map, so this one is freed whether or not the writing worked.
  GifFreeMapObject(map);
  // The close stands first in the condition so that it runs even after a failed write: it frees
  // `gif`, and it writes the end of the file, so `out` is complete only after it.
  if (EGifCloseFile(gif, &error) == GIF_ERROR || !written) throw std::runtime_error("giflib could not encode");
  return out;
}

// Gives the colour indices of the first image only, and an empty vector when the file cannot be
// opened or decoded or has no image.
std::vector<std::uint8_t> decodeWithGiflib(const Bytes& file) {
  Reader reader{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readFromVector, &error);
  if (gif == nullptr) return {};
  std::vector<std::uint8_t> indices;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const std::size_t size =
        static_cast<std::size_t>(image.ImageDesc.Width) * static_cast<std::size_t>(image.ImageDesc.Height);
    // Copied out before the close below, which frees the raster.
    indices.assign(image.RasterBits, image.RasterBits + size);
  }
  DGifCloseFile(gif, &error);
  return indices;
}

// The index is not checked against the table, so it should stay below 1 << bitsPerPixel.
Picture flatPicture(int width, int height, int bitsPerPixel, std::uint8_t index) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.bitsPerPixel = bitsPerPixel;
  picture.colours = rampColours(bitsPerPixel);
  picture.indices.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), index);
  return picture;
}

Picture photoLikePicture(int width, int height, int bitsPerPixel, unsigned seed) {
  Picture picture = flatPicture(width, height, bitsPerPixel, 0);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-1, 1);
  const int count = 1 << bitsPerPixel;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double wave = std::sin(x * 0.031 + seed) * std::cos(y * 0.027) + std::sin((x + y) * 0.011);
      // The wave lies between -2 and 2 and is scaled to 0 up to count - 1. With 4 bits a wave of 0
      // gives 7.5, cut to 7, and the noise makes it 6, 7 or 8. At the ends the noise can step
      // outside the table, hence the clamp.
      int value = static_cast<int>((wave + 2.0) / 4.0 * (count - 1)) + noise(random);
      picture.indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::clamp(value, 0, count - 1));
    }
  }
  return picture;
}

// Each pixel is drawn independently from the whole table, so neighbours rarely form runs, unlike
// the smooth waves of photoLikePicture.
Picture ditheredPicture(int width, int height, int bitsPerPixel, unsigned seed) {
  Picture picture = flatPicture(width, height, bitsPerPixel, 0);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> any(0, (1 << bitsPerPixel) - 1);
  for (auto& index : picture.indices) index = static_cast<std::uint8_t>(any(random));
  return picture;
}

}  // namespace tesselor::testing
