/*
 * Writes the source pictures of the tests, turning a grid of colour values into a file of one
 * format. Ordinary PNGs go through writePngRows, which drives libpng and asks a callback for one
 * row at a time. JPEG, WebP, AVIF and TIFF start from vipsImage, whose pixels stay in a buffer
 * that the caller owns, and the GIF is built as a giflib record before it is written. The two PNGs
 * with dimensions of the caller's choosing are put together chunk by chunk with appendChunk and
 * zlib, so no libpng writer is involved. Except for palettes handed in by the caller, grid colours
 * come from referenceRgb.
 */
#include "picture_files.h"

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vips/vips8>

#include "converter/reference_palette.h"

namespace tesselor::testing {
namespace {

// With this deleter a unique_ptr closes the file on return and on throw alike. It is not called
// for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Three bytes a pixel, row by row without padding. There is no alpha here, so a transparent pixel
// (-1) becomes colour 0.
std::vector<std::uint8_t> rgbBytes(const ColourGrid& grid) {
  std::vector<std::uint8_t> bytes;
  for (const int value : grid.values) {
    const Rgb8 colour = referenceRgb(value < 0 ? 0 : value);
    bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
  }
  return bytes;
}

// The image refers to the memory of `bytes` and does not copy it. The caller must therefore keep
// the vector alive and unchanged until the image has been saved, which is why each writer declares
// it before the image.
vips::VImage vipsImage(const ColourGrid& grid, std::vector<std::uint8_t>& bytes) {
  // The static runs VIPS_INIT once, on the first call. Its result is kept, so after a failure
  // every later call throws too.
  static const bool started = VIPS_INIT("prepare_tests") == 0;
  if (!started) throw std::runtime_error("libvips does not start");
  bytes = rgbBytes(grid);
  return vips::VImage::new_from_memory(bytes.data(), bytes.size(), grid.width, grid.height, 3, VIPS_FORMAT_UCHAR);
}

// PNG stores its integers with the most significant byte first: 640 (0x280) becomes 00 00 02 80.
void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data but not the length. `type`
// must have at least four characters. Empty data is allowed, as for IEND: length 0 and the CRC of
// the type.
void appendChunk(std::vector<std::uint8_t>& file, const char* type, const std::vector<std::uint8_t>& data) {
  appendBigEndian(file, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  file.insert(file.end(), typed.begin(), typed.end());
  appendBigEndian(file, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

}  // namespace

// A 6-bit component is at most 63, and 4 x 63 = 252 still fits a byte. A component of 41, for
// example, becomes 164.
Rgb8 referenceRgb(int colourValue) {
  const ReferenceColour& colour = referenceColourOf(colourValue);
  return {static_cast<std::uint8_t>(4 * colour.red), static_cast<std::uint8_t>(4 * colour.green),
          static_cast<std::uint8_t>(4 * colour.blue)};
}

namespace {

// libpng writes the rows that `rowOf` makes, after the header (and palette).
void writePngRows(const std::filesystem::path& path, int width, int height, int bitDepth, int colourType,
                  const std::vector<Colour>& palette,
                  const std::function<void(int y, std::vector<std::uint8_t>& row)>& rowOf) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::runtime_error("cannot create " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // No error handler is given to libpng, so it reports an error by jumping back here, where setjmp
  // then returns non-zero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed on " + path.string());
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const Colour& colour : palette) entries.push_back({colour.red, colour.green, colour.blue});
  // The palette must be set before png_write_info, which writes it out. Grey and RGB callers pass
  // an empty one, and the call is skipped.
  if (!entries.empty()) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  std::vector<std::uint8_t> row;
  for (int y = 0; y < height; ++y) {
    row.clear();
    rowOf(y, row);
    // libpng takes a bare pointer and reads a full row from it, so `rowOf` must leave exactly
    // width x samples x bytes per sample in `row`: 6 bytes for 2 RGB pixels of 8 bits.
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

void writePng(const std::filesystem::path& path, const ColourGrid& grid, PngKind kind) {
  if (kind == PngKind::Palette8) {
    std::vector<Colour> palette;
    // Entry n is reference colour n, so the grid's values serve as palette indices unchanged.
    for (int value = 0; value < 16; ++value) {
      const Rgb8 colour = referenceRgb(value);
      palette.push_back({colour.red, colour.green, colour.blue});
    }
    writePalettePng(path, grid, palette);
    return;
  }
  const int bitDepth = kind == PngKind::Rgba16 ? 16 : 8;
  const int colourType = kind == PngKind::Rgb8 ? PNG_COLOR_TYPE_RGB
                                               : (kind == PngKind::Rgba16 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY);
  writePngRows(path, grid.width, grid.height, bitDepth, colourType, {}, [&](int y, std::vector<std::uint8_t>& row) {
    for (int x = 0; x < grid.width; ++x) {
      const int value = grid.at(x, y);
      const Rgb8 colour = referenceRgb(value < 0 ? 0 : value);
      switch (kind) {
        case PngKind::Rgb8: row.insert(row.end(), {colour.red, colour.green, colour.blue}); break;
        case PngKind::Rgba16:
          // Big-endian samples, each 8-bit component times 257.
          for (const std::uint8_t component : {colour.red, colour.green, colour.blue}) {
            // 257 x c equals 256 x c + c, so the sample is the same byte twice: 164 (0xA4) becomes
            // 0xA4A4.
            row.insert(row.end(), {component, component});
          }
          row.insert(row.end(), {static_cast<std::uint8_t>(value < 0 ? 0 : 0xFF),
                                 static_cast<std::uint8_t>(value < 0 ? 0 : 0xFF)});
          break;
        case PngKind::Grey8:
          // Only the red component is stored, so any colour with unequal components would lose its
          // hue.
          if (colour.red != colour.green || colour.green != colour.blue) {
            throw std::runtime_error("a grey PNG holds only reference greys");
          }
          row.push_back(colour.red);
          break;
        case PngKind::Palette8: break;
      }
    }
  });
}

// Values are written as they are, without the -1 rule of the other writers: each must be a valid
// index into `colours`.
void writePalettePng(const std::filesystem::path& path, const ColourGrid& indices, const std::vector<Colour>& colours) {
  writePngRows(path, indices.width, indices.height, 8, PNG_COLOR_TYPE_PALETTE, colours,
               [&](int y, std::vector<std::uint8_t>& row) {
                 for (int x = 0; x < indices.width; ++x) row.push_back(static_cast<std::uint8_t>(indices.at(x, y)));
               });
}

void writeFlatGreyPng(const std::filesystem::path& path, int width, int height, std::uint8_t level) {
  writePngRows(path, width, height, 8, PNG_COLOR_TYPE_GRAY, {},
               [&](int, std::vector<std::uint8_t>& row) { row.assign(static_cast<std::size_t>(width), level); });
}

void writeJpeg(const std::filesystem::path& path, const ColourGrid& grid, int orientation) {
  std::vector<std::uint8_t> bytes;
  // libvips wants metadata set only on an image that nothing else shares, hence the copy.
  vips::VImage image = vipsImage(grid, bytes).copy();
  // Only the tag is written. The pixels keep the grid's order, and turning them is left to the
  // reader.
  image.set("orientation", orientation);
  image.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 95));
}

void writeLosslessWebp(const std::filesystem::path& path, const ColourGrid& grid) {
  std::vector<std::uint8_t> bytes;
  vipsImage(grid, bytes).webpsave(path.c_str(), vips::VImage::option()->set("lossless", true));
}

void writeAvif(const std::filesystem::path& path, const ColourGrid& grid) {
  std::vector<std::uint8_t> bytes;
  // The HEIF container can hold several codecs; AV1 is what makes the file an AVIF.
  vipsImage(grid, bytes)
      .heifsave(path.c_str(), vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
}

void writeTiff(const std::filesystem::path& path, const ColourGrid& grid) {
  std::vector<std::uint8_t> bytes;
  vipsImage(grid, bytes).tiffsave(path.c_str());
}

// The copy changes no pixel: it labels the raw bytes as sRGB, so that colourspace knows what it
// converts from.
void writeLabTiff(const std::filesystem::path& path, const ColourGrid& grid) {
  std::vector<std::uint8_t> bytes;
  vipsImage(grid, bytes)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .colourspace(VIPS_INTERPRETATION_LAB)
      .tiffsave(path.c_str());
}

void writeGifAnimation(const std::filesystem::path& path, const ColourGrid& first, const ColourGrid& second) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot create " + path.string());
  std::vector<GifColorType> colours;
  for (int value = 0; value < 16; ++value) {
    const Rgb8 colour = referenceRgb(value);
    colours.push_back({colour.red, colour.green, colour.blue});
  }
  gif->SWidth = first.width;
  gif->SHeight = first.height;
  gif->SColorResolution = 8;
  gif->SBackGroundColor = 0;
  // giflib accepts only colour counts that are a power of two, which 16 is.
  gif->SColorMap = GifMakeMapObject(16, colours.data());
  for (const ColourGrid* frame : {&first, &second}) {
    // This appends an empty frame and raises ImageCount, so the frame's index below is ImageCount
    // - 1. The pointer is used only within this pass, because the next call may move the array.
    SavedImage* image = GifMakeSavedImage(gif, nullptr);
    image->ImageDesc = {0, 0, frame->width, frame->height, false, nullptr};
    // malloc and not new, because GifFreeSavedImages releases the raster with free.
    image->RasterBits = static_cast<GifByteType*>(malloc(frame->values.size()));
    for (std::size_t i = 0; i < frame->values.size(); ++i) {
      image->RasterBits[i] = static_cast<GifByteType>(frame->values[i]);
    }
    // The delay counts hundredths of a second, so 50 is half a second.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 50, NO_TRANSPARENT_COLOR};
    EGifGCBToSavedExtension(&control, gif, gif->ImageCount - 1);
  }
  // EGifSpew closes the file and frees the file record, but not the images
  // and colour map hung on it: they are freed here, through a record of
  // their own.
  GifFileType images{};
  images.SavedImages = gif->SavedImages;
  images.ImageCount = gif->ImageCount;
  ColorMapObject* colourMap = gif->SColorMap;
  const int written = EGifSpew(gif);
  GifFreeSavedImages(&images);
  GifFreeMapObject(colourMap);
  // The result is checked only after the images and the colour map are freed, so the throw does
  // not leak them.
  if (written == GIF_ERROR) throw std::runtime_error("giflib cannot write " + path.string());
}

// The header may declare any height, but the image data holds four rows. The file stays small, and
// a decoder that asks for more rows finds none.
void writeDeclaredHugePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  appendChunk(file, "IHDR", header);
  // Four rows of zeros (filter byte 0 each), compressed.
  std::vector<std::uint8_t> rows(4 * (1 + 3 * static_cast<std::size_t>(width)), 0);
  // compressBound gives the worst case. compress then sets `size` to the bytes really used, and
  // the resize cuts the rest off before the chunk's length and CRC are worked out.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> compressed(size);
  compress(compressed.data(), &size, rows.data(), static_cast<uLong>(rows.size()));
  compressed.resize(size);
  appendChunk(file, "IDAT", compressed);
  appendChunk(file, "IEND", {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

void writeBlankOneBitPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1-bit grey, no interlace
  appendChunk(file, "IHDR", header);
  // Row after row of a filter byte 0 and zeros, deflated as one stream.
  const std::vector<std::uint8_t> row(1 + (static_cast<std::size_t>(width) + 7) / 8, 0);
  z_stream stream{};
  deflateInit(&stream, Z_BEST_COMPRESSION);
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> buffer(1 << 16);
  // One pass more than there are rows: the last has no input and only finishes the stream.
  for (std::uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    stream.next_in = const_cast<Bytef*>(row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  appendChunk(file, "IDAT", compressed);
  appendChunk(file, "IEND", {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace tesselor::testing
