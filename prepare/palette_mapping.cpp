#include "prepare/palette_mapping.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <thread>

#include "converter/reference_palette.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

constexpr int kReferenceColours = 16;
constexpr int kShortestBand = 32;  // rows
constexpr int kMostBands = 8;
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
Remapped remap(const std::uint8_t* pixels, int width, int height, const std::vector<Rgb>& fixedColours, int maxColours,
               bool dither) {
  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), maxColours) != LIQ_OK) {
    throw PrepareError("the colour library (libimagequant) cannot be set up");
  }
  // The speed stays libimagequant's default: from 6 on (with one thread a
  // band) it leaves out the map that keeps flat areas undithered, and a
  // picture made of reference colours would then come out with some pixels
  // of a neighbouring colour.
  std::unique_ptr<liq_image, ImageDeleter> image(liq_image_create_rgba(attr.get(), pixels, width, height, 0));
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
  remapped.indices.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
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

  IndexedPicture indexed;
  indexed.width = picture.width;
  indexed.height = picture.height;
  indexed.colourTable = referenceColourTable(mode);
  indexed.bitsPerPixel = bitsFor(indexed.colourTable.size());
  indexed.indices.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));

  // libimagequant remaps on one thread; with the palette fixed, bands of
  // rows can be remapped each on a thread of its own. The error diffusion
  // starts afresh at the top of each band, which shows no seam at the
  // band heights used (a screen's height in at most 8 bands).
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int bands = std::clamp(std::min(hardware, picture.height / kShortestBand), 1, kMostBands);
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));
  const auto remapBand = [&](int band) {
    // One thread a band: libimagequant's own threads (OpenMP) on top of
    // them would only make each band wait for the others.
    const int ownThreads = omp_get_max_threads();
    omp_set_num_threads(1);
    try {
      const int top = picture.height * band / bands;
      const int bottom = picture.height * (band + 1) / bands;
      const std::size_t first = static_cast<std::size_t>(top) * static_cast<std::size_t>(picture.width);
      const Remapped remapped =
          remap(picture.pixels.data() + 4 * first, picture.width, bottom - top, colours, int(colours.size()), dither);
      // libimagequant orders its palette as it likes: find each of its
      // entries among the reference colours.
      std::vector<std::uint8_t> indexOf(remapped.palette.size(), 0);
      for (std::size_t entry = 0; entry < remapped.palette.size(); ++entry) {
        const auto found = std::find(colours.begin(), colours.end(), remapped.palette[entry]);
        if (found == colours.end()) {
          throw PrepareError("the colour library (libimagequant) changed a reference colour");
        }
        indexOf[entry] =
            static_cast<std::uint8_t>(referenceIndexOf(mode, values[std::size_t(found - colours.begin())]));
      }
      for (std::size_t i = 0; i < remapped.indices.size(); ++i)
        indexed.indices[first + i] = indexOf[remapped.indices[i]];
    } catch (...) {
      failures[static_cast<std::size_t>(band)] = std::current_exception();
    }
    omp_set_num_threads(ownThreads);
  };
  std::vector<std::thread> threads;
  for (int band = 1; band < bands; ++band) threads.emplace_back(remapBand, band);
  remapBand(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return indexed;
}

IndexedPicture quantisePicture(const RgbaPicture& picture, int maxColours, bool dither) {
  Remapped remapped = remap(picture.pixels.data(), picture.width, picture.height, {}, maxColours, dither);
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
