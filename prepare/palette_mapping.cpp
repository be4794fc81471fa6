#include "prepare/palette_mapping.h"

#include <libimagequant.h>

#include <cmath>
#include <memory>

#include "converter/reference_palette.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

constexpr int kReferenceColours = 16;
constexpr int kWhite = 15;

struct AttrDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
  void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

std::uint8_t widen(std::uint8_t component) { return static_cast<std::uint8_t>(4 * component + component / 16); }

// The colour values a mode's picture may use, in their order.
std::vector<int> colourValuesOf(int mode) {
  if (mode == 2) return {0, kWhite};
  std::vector<int> values;
  for (int value = 0; value < kReferenceColours; ++value) values.push_back(value);
  return values;
}

int bitsFor(std::size_t colours) {
  int bits = 1;
  while ((std::size_t{1} << bits) < colours) ++bits;
  return bits;
}

struct Remapped {
  std::vector<Rgb> palette;           // as libimagequant ordered it
  std::vector<std::uint8_t> indices;  // into `palette`
};

// libimagequant does the work: with fixed colours filling the whole palette
// it only remaps; with none it also chooses the colours.
Remapped remap(const RgbaPicture& picture, const std::vector<Rgb>& fixedColours, int maxColours, bool dither) {
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) cannot be set up");
  }
  std::unique_ptr<liq_image, ImageDeleter> image(
      liq_image_create_rgba(attr.get(), picture.pixels.data(), picture.width, picture.height, 0));
  if (!image) throw PrepareError("the colour library (libimagequant) refused the picture");
  for (const Rgb& colour : fixedColours) {
    if (liq_image_add_fixed_color(image.get(), liq_color{colour.red, colour.green, colour.blue, 255}) != LIQ_OK) {
      throw PrepareError("the colour library (libimagequant) refused a reference colour");
    }
  }
  liq_result* rawResult = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) could not map the picture's colours");
  }
  std::unique_ptr<liq_result, ResultDeleter> result(rawResult);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  Remapped remapped;
  remapped.indices.resize(picture.pixels.size() / 4);
  if (liq_write_remapped_image(result.get(), image.get(), remapped.indices.data(), remapped.indices.size()) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) could not remap the picture");
  }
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

IndexedPicture mapToReference(const RgbaPicture& picture, int mode, bool dither) {
  const std::vector<int> values = colourValuesOf(mode);
  std::vector<Rgb> colours;
  for (const int value : values) colours.push_back(storedReferenceColour(value));
  const Remapped remapped = remap(picture, colours, static_cast<int>(colours.size()), dither);

  // libimagequant orders its palette as it likes: find each of its entries
  // among the reference colours.
  std::vector<std::uint8_t> indexOf(remapped.palette.size(), 0);
  for (std::size_t entry = 0; entry < remapped.palette.size(); ++entry) {
    std::size_t found = colours.size();
    for (std::size_t k = 0; k < colours.size(); ++k) {
      if (colours[k] == remapped.palette[entry]) found = k;
    }
    if (found == colours.size()) throw PrepareError("the colour library (libimagequant) changed a reference colour");
    indexOf[entry] = static_cast<std::uint8_t>(referenceIndexOf(mode, values[found]));
  }
  IndexedPicture indexed;
  indexed.width = picture.width;
  indexed.height = picture.height;
  indexed.colourTable = referenceColourTable(mode);
  indexed.bitsPerPixel = bitsFor(indexed.colourTable.size());
  indexed.indices.reserve(remapped.indices.size());
  for (const std::uint8_t index : remapped.indices) indexed.indices.push_back(indexOf[index]);
  return indexed;
}

IndexedPicture quantisePicture(const RgbaPicture& picture, int maxColours, bool dither) {
  Remapped remapped = remap(picture, {}, maxColours, dither);
  IndexedPicture indexed;
  indexed.width = picture.width;
  indexed.height = picture.height;
  indexed.bitsPerPixel = bitsFor(remapped.palette.size());
  indexed.colourTable = std::move(remapped.palette);
  indexed.colourTable.resize(std::size_t{1} << indexed.bitsPerPixel, Rgb{0, 0, 0});
  indexed.indices = std::move(remapped.indices);
  return indexed;
}

}  // namespace tesselor::prepare
