/*
 * Turns RGBA pixels into a colour table and one index per pixel, by one of two routes.
 * ReferenceMapper works on fixed colours: its constructor builds the translation from palette
 * position to table index, startBand maps the rows band by band while the error diffusion carries
 * its state between calls, and finish hands over the result. quantisePicture instead needs the
 * whole picture at once, lets libimagequant choose the colours, and pads the table to a power of
 * two.
 */
#include "prepare/palette_mapping.h"

#include <libimagequant.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "converter/reference_palette.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

constexpr int kReferenceColours = 16;
constexpr int kWhite = 15;

// These deleters free the library's C handles when quantise leaves, also when it throws.
struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// The added component / 16 stretches the range to its full end: 63 becomes 252 + 3 = 255, while 15
// becomes 60.
std::uint8_t widen(std::uint8_t component) { return static_cast<std::uint8_t>(4 * component + component / 16); }

// The colour values a mode's picture may use, in their order.
std::vector<int> colourValuesOf(int mode) {
  if (mode == 2) return {0, kWhite};
  std::vector<int> values;
  for (int value = 0; value < kReferenceColours; ++value) values.push_back(value);
  return values;
}

// The smallest bit count whose table holds `colours` entries, never under 1: 2 gives 1, 5 gives 3,
// 16 gives 4, 256 gives 8.
int bitsFor(std::size_t colours) {
  int bits = 1;
  while ((std::size_t{1} << bits) < colours) ++bits;
  return bits;
}

struct Remapped {
  std::vector<Rgb> palette;           // as libimagequant ordered it
  std::vector<std::uint8_t> indices;  // into `palette`
};

// libimagequant chooses the colours and remaps onto them.
Remapped quantise(const std::uint8_t* pixels, int width, int height, int maxColours, bool dither) {
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) cannot be set up");
  }
  // The library reads `pixels` through this pointer and does not copy them, so they must stay
  // alive until the remapping below is done.
  std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_rgba(attr.get(), pixels, width, height, 0));
  if (!image) throw PrepareError("the colour library (libimagequant) refused the picture");
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) could not map the picture's colours");
  }
  // Owned only from here on, since the call above fills the raw pointer when it succeeds.
  std::unique_ptr<liq_result, ResultDeleter> result(rawResult);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  Remapped remapped;
  remapped.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (liq_write_remapped_image(result.get(), image.get(), remapped.indices.data(), remapped.indices.size()) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) could not remap the picture");
  }
  // Read after the remapping, which may still adjust the palette. Only red, green and blue are
  // taken over; the entries' alpha is dropped.
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned int i = 0; i < palette->count; ++i) {
    remapped.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  }
  return remapped;
}

}  // namespace

Rgb storedReferenceColour(int colourValue) {
  const ReferenceColour& reference = referenceColourOf(colourValue);
  return {widen(reference.red), widen(reference.green), widen(reference.blue)};
}

int referenceIndexOf(int mode, int colourValue) {
  if (mode == 0) return 16 * colourValue;
  if (mode == 2) return colourValue == kWhite ? 1 : 0;
  return colourValue;
}

std::vector<Rgb> referenceColourTable(int mode) {
  if (mode == 0) {
    std::vector<Rgb> table;
    // Halves go to the even neighbour: index 8 (0.5) shows colour 0, 24 (1.5) shows colour 2, and
    // 40 (2.5) also shows colour 2.
    for (int index = 0; index < 256; ++index) {
      // The value option N writes for this index (halves to even, the default
      // rounding of nearbyint); 248 to 255 give 16, which
      // is no colour value: they are shown as the last one.
      const int written = static_cast<int>(std::nearbyint(index / 16.0));
      table.push_back(storedReferenceColour(written < kReferenceColours ? written : kReferenceColours - 1));
    }
    return table;
  }
  std::vector<Rgb> table;
  for (const int value : colourValuesOf(mode)) table.push_back(storedReferenceColour(value));
  return table;
}

ReferenceMapper::ReferenceMapper(int mode, bool dither) : mode_(mode), dither_(dither), values_(colourValuesOf(mode)) {
  // Position k holds the table index of the k-th value: 0, 16, 32 up to 240 in mode 0, and 0 and 1
  // in mode 2.
  for (const int value : values_) indexOf_.push_back(static_cast<std::uint8_t>(referenceIndexOf(mode, value)));
}

void ReferenceMapper::startBand(const RgbaPicture& picture, int top, int bottom) {
  // The first band fixes the size and allocates the whole index buffer. Later bands must come from
  // a picture of the same width, because row offsets are computed from the width passed in.
  if (!diffusion_) {
    indexed_.width = picture.width;
    indexed_.height = picture.height;
    indexed_.colourTable = referenceColourTable(mode_);
    indexed_.bitsPerPixel = bitsFor(indexed_.colourTable.size());
    indexed_.indices.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    // The diffusion gets just the usable colours, not the table: in mode 0 that is 16 colours
    // against 256 entries, so no pixel lands on an in-between index.
    std::vector<Rgb> colours;
    for (const int value : values_) colours.push_back(storedReferenceColour(value));
    diffusion_.emplace(std::move(colours), picture.width,
                       dither_ ? Dithering::ErrorDiffusion : Dithering::NearestColour);
  }
  // Rows carry error downwards, so a gap or repeat would spoil the result; the limits also keep
  // the writes inside the index buffer. After rows 0 to 99 the next `top` must be 100.
  if (top != nextRow_ || bottom < top || bottom > picture.height) {
    throw std::logic_error("ReferenceMapper: bands out of order");
  }
  const std::size_t first = static_cast<std::size_t>(top) * static_cast<std::size_t>(picture.width);
  const std::size_t count = static_cast<std::size_t>(bottom - top) * static_cast<std::size_t>(picture.width);
  std::uint8_t* indices = indexed_.indices.data() + first;
  // Writes palette positions straight into the picture's buffer, where they are then translated in
  // place: in mode 0, position 3 becomes index 48.
  diffusion_->mapRows(picture.pixels.data() + 4 * first, bottom - top, indices);
  // The diffusion's index k is the mode's k-th colour value.
  for (std::size_t i = 0; i < count; ++i) indices[i] = indexOf_[indices[i]];
  nextRow_ = bottom;
}

// Moves the picture out, so the mapper is spent afterwards. If no band ever came, the result is an
// empty picture and not an error.
IndexedPicture ReferenceMapper::finish() {
  if (diffusion_ && nextRow_ != indexed_.height) throw std::logic_error("ReferenceMapper: bands missing");
  return std::move(indexed_);
}

IndexedPicture quantisePicture(const RgbaPicture& picture, int maxColours, bool dither) {
  // One thread: at the screen's sizes more give no shorter run (measured:
  // 0.35 s with one, 0.33 s with four), and with one to each core the
  // OpenMP threads spent many times the run's time spinning while waiting.
  omp_set_num_threads(1);
  Remapped remapped = quantise(picture.pixels.data(), picture.width, picture.height, maxColours, dither);
  IndexedPicture indexed;
  indexed.width = picture.width;
  indexed.height = picture.height;
  indexed.bitsPerPixel = bitsFor(remapped.palette.size());
  indexed.colourTable = std::move(remapped.palette);
  // Five colours need 3 bits and thus 8 entries; the last three are black and no pixel refers to
  // them.
  indexed.colourTable.resize(std::size_t{1} << indexed.bitsPerPixel, Rgb{0, 0, 0});
  indexed.indices = std::move(remapped.indices);
  return indexed;
}

}  // namespace tesselor::prepare
