// The remap of a 640 x 480 picture onto the 16 reference colours, each way
// tried: libimagequant with its settings (speed, dithering level, the fixed
// palette given with the image or as a histogram of its own, the picture
// whole or in bands) and the project's own ErrorDiffusion. For each way it
// prints the remap's time (min and median of RUNS, in this one process, on
// one OpenMP thread) and writes the result as WAY.ppm into OUT_DIR, which
// bench/tessprep_remap_quality.py --variants scores.
// Usage: remap_variants PICTURE.ppm OUT_DIR [RUNS]
// PICTURE.ppm: binary P6, 8-bit.

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "prepare/error_diffusion.h"
#include "prepare/palette_mapping.h"

namespace {

using tesselor::prepare::Rgb;

// Pixels lie row after row, four bytes each with alpha 255, so row y starts at byte 4 * y * width.
// Every way of remapping reads this same layout.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// A file that cannot be opened leaves magic empty and maxValue 0, so it ends in the same exception
// as a file of the wrong format.
Picture readPpm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  Picture picture;
  file >> magic >> picture.width >> picture.height >> maxValue;
  // Takes the single whitespace byte that ends the header. Skipping whitespace with >> here would
  // also swallow first pixels whose values happen to be those of a space or newline.
  file.get();
  if (magic != "P6" || maxValue != 255) throw std::runtime_error(path + ": not an 8-bit P6 file");
  std::vector<char> rgb(static_cast<std::size_t>(picture.width * picture.height * 3));
  file.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    picture.rgba.insert(picture.rgba.end(), {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]),
                                             static_cast<std::uint8_t>(rgb[i + 2]), 255});
  }
  return picture;
}

// The indices count into `palette` itself, so a remapper with its own palette order has to
// translate its result before it comes here.
void writePpm(const std::string& path, const Picture& picture, const std::vector<std::uint8_t>& indices,
              const std::vector<Rgb>& palette) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
  for (const std::uint8_t index : indices) {
    const Rgb& colour = palette[index];
    file.put(static_cast<char>(colour.red)).put(static_cast<char>(colour.green)).put(static_cast<char>(colour.blue));
  }
}

// A colour's position in this vector is its reference value, 0 to 15. The indices of all ways are
// positions in it.
std::vector<Rgb> referenceColours() {
  std::vector<Rgb> colours;
  for (int value = 0; value < 16; ++value) colours.push_back(tesselor::prepare::storedReferenceColour(value));
  return colours;
}

enum class FixedWay { WithTheImage, AsAHistogram };

// With more than one band, each strip of rows is quantized and dithered on its own, so no
// dithering error passes from one strip to the next.
struct LiqWay {
  int speed;
  float dithering;
  FixedWay fixed;
  int bands;
};

// Remaps rows [top, bottom) with libimagequant, into indices of `colours`.
void liqRemap(const Picture& picture, int top, int bottom, const LiqWay& way, const std::vector<Rgb>& colours,
              std::uint8_t* out) {
  liq_attr* attr = liq_attr_create();
  liq_set_max_colors(attr, static_cast<int>(colours.size()));
  liq_set_speed(attr, way.speed);
  // The image refers to the caller's pixels without copying them, so the picture must outlive it.
  // For row 30 of a picture 640 wide the pointer moves 4 * 30 * 640 = 76800 bytes. The last 0
  // selects the library's default gamma.
  liq_image* image =
      liq_image_create_rgba(attr, picture.rgba.data() + 4 * top * picture.width, picture.width, bottom - top, 0);
  liq_result* result = nullptr;
  if (way.fixed == FixedWay::WithTheImage) {
    for (const Rgb& c : colours) liq_image_add_fixed_color(image, liq_color{c.red, c.green, c.blue, 255});
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) throw std::runtime_error("liq_image_quantize failed");
  } else {
    // Here the palette is made from the colours alone; the picture's pixels first matter when the
    // result is written.
    liq_histogram* histogram = liq_histogram_create(attr);
    // The colours themselves as its only entries too: a histogram of fixed
    // colours alone is refused.
    std::vector<liq_histogram_entry> entries;
    for (const Rgb& c : colours) {
      liq_histogram_add_fixed_color(histogram, liq_color{c.red, c.green, c.blue, 255}, 0);
      entries.push_back({liq_color{c.red, c.green, c.blue, 255}, 1});
    }
    if (liq_histogram_add_colors(histogram, attr, entries.data(), static_cast<int>(entries.size()), 0) != LIQ_OK) {
      throw std::runtime_error("liq_histogram_add_colors failed");
    }
    if (liq_histogram_quantize(histogram, attr, &result) != LIQ_OK) {
      throw std::runtime_error("liq_histogram_quantize failed");
    }
    liq_histogram_destroy(histogram);
  }
  liq_set_dithering_level(result, way.dithering);
  const std::size_t count = static_cast<std::size_t>((bottom - top) * picture.width);
  liq_write_remapped_image(result, image, out, count);
  // Asked for after the remap, because remapping may still adjust the palette. It belongs to
  // `result` and must be read before that is destroyed.
  const liq_palette* palette = liq_get_palette(result);
  // The library orders its palette as it likes. If its entry 0 is colours[5], toReference[0] is 5
  // and every 0 in `out` becomes 5.
  std::vector<std::uint8_t> toReference(palette->count, 0);
  for (unsigned int i = 0; i < palette->count; ++i) {
    const Rgb entry{palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
    toReference[i] = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), entry) - colours.begin());
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = toReference[out[i]];
  liq_result_destroy(result);
  liq_image_destroy(image);
  liq_attr_destroy(attr);
}

// Whatever the method, `remap` fills one byte per pixel with positions in the reference colours,
// so one timing loop and one writer serve all ways.
struct Way {
  std::string name;
  std::function<void(const Picture&, std::uint8_t*)> remap;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: remap_variants PICTURE.ppm OUT_DIR [RUNS]\n";
    return 2;
  }
  const Picture picture = readPpm(argv[1]);
  const std::string outDir = argv[2];
  const int runs = argc > 3 ? std::stoi(argv[3]) : 15;
  omp_set_num_threads(1);
  const std::vector<Rgb> colours = referenceColours();
  std::vector<Way> ways;
  const auto addLiq = [&](const std::string& name, LiqWay way) {
    // `way` is copied into the function, but `colours` is held by reference and must live as long
    // as `ways`.
    ways.push_back({name, [=, &colours](const Picture& p, std::uint8_t* out) {
                      for (int band = 0; band < way.bands; ++band) {
                        // One band's bottom is the next one's top, so no row is lost or done twice
                        // even when the height does not divide evenly: 100 rows in 16 bands give 0
                        // to 6, 6 to 12, and at last 93 to 100.
                        const int top = p.height * band / way.bands, bottom = p.height * (band + 1) / way.bands;
                        liqRemap(p, top, bottom, way, colours, out + top * p.width);
                      }
                    }});
  };
  addLiq("liq_as_today_16_bands", {4, 1.0f, FixedWay::WithTheImage, 16});
  // The reference point of the list: the other libimagequant ways change one setting of it, except
  // the last, which changes both palette and speed.
  addLiq("liq_whole", {4, 1.0f, FixedWay::WithTheImage, 1});
  addLiq("liq_whole_speed_1", {1, 1.0f, FixedWay::WithTheImage, 1});
  addLiq("liq_whole_speed_10", {10, 1.0f, FixedWay::WithTheImage, 1});
  addLiq("liq_whole_dither_0.5", {4, 0.5f, FixedWay::WithTheImage, 1});
  addLiq("liq_histogram_palette", {4, 1.0f, FixedWay::AsAHistogram, 1});
  addLiq("liq_histogram_palette_speed_10", {10, 1.0f, FixedWay::AsAHistogram, 1});
  for (const auto dithering :
       {tesselor::prepare::Dithering::ErrorDiffusion, tesselor::prepare::Dithering::NearestColour}) {
    const bool diffused = dithering == tesselor::prepare::Dithering::ErrorDiffusion;
    ways.push_back(
        {diffused ? "own_error_diffusion" : "own_nearest_colour", [=, &colours](const Picture& p, std::uint8_t* out) {
           // Made anew for each call, so no run starts with state left by an earlier one, and its
           // construction counts in the time, as the library's setup does.
           tesselor::prepare::ErrorDiffusion diffusion(colours, p.width, dithering);
           diffusion.mapRows(p.rgba.data(), p.height, out);
         }});
  }
  std::printf("%-32s %9s %9s\n", "way", "min ms", "median ms");
  for (const Way& way : ways) {
    // Allocated outside the timed part and reused, each run overwriting the one before.
    std::vector<std::uint8_t> indices(picture.rgba.size() / 4);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      way.remap(picture, indices.data());
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 15 runs the median is times[7], the eighth fastest; with an even number it is the
    // slower of the two middle ones.
    std::printf("%-32s %9.2f %9.2f\n", way.name.c_str(), times.front(), times[times.size() / 2]);
    // Saves the last run's indices, after the clock has stopped.
    writePpm(outDir + "/" + way.name + ".ppm", picture, indices, colours);
  }
  return 0;
}
