/*
 * Builds one RGB sheet from a list of icon records and writes an RGB image out as a PNG.
 * buildIconSheet sizes the sheet first, then takes the records in order, loading their files
 * through readWholeFile and colouring each byte through colourOfPixelByte. A file that is missing
 * or too short for its icon ends the build with a ViewError. writePng shares no state with the
 * rest and needs only a finished image.
 */
#include "tixview/icon_sheet.h"

#if TESSELOR_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "converter/reference_palette.h"
#include "platform/numbered_error.h"
#include "screen/display_modes.h"

namespace tesselor::tixview {
namespace {

constexpr std::uint32_t kMagenta = 0xFF00FF;
constexpr std::uint32_t kBlack = 0x000000;

}  // namespace

std::vector<std::uint8_t> readWholeFile(FileSystem& files, const std::string& name) {
  std::unique_ptr<ByteSource> source;
  try {
    source = files.openForReading(name);
  } catch (const NumberedError& error) {
    if (error.code() == errorcode::FileNotFound) throw ViewError("tixview: " + name + ": no such file");
    throw ViewError("tixview: " + name + ": " + error.what());
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  while (true) {
    const std::size_t got = source->read(buffer, sizeof buffer);
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// The checker follows sheet coordinates, not the icon's own, so it runs on unbroken across
// neighbouring icons: value 16 at (3, 5) has the even sum 8 and is magenta, at (4, 5) black.
std::uint32_t colourOfPixelByte(int value, int x, int y) {
  if (value < 0 || value > 15) return ((x + y) % 2 == 0) ? kMagenta : kBlack;
  const ReferenceColour& colour = referenceColourOf(value);
  return packRgb(Rgb666::widen(colour.red), Rgb666::widen(colour.green), Rgb666::widen(colour.blue));
}

IconSheet buildIconSheet(const std::vector<IconRecord>& records, FileSystem& files) {
  IconSheet sheet;
  int width = 0, height = 0;
  // The sheet always starts at (0, 0), so space left of and above the icons stays in it.
  for (const IconRecord& record : records) {
    width = std::max(width, record.x + kIconSide);
    height = std::max(height, record.y + kIconSide);
  }
  sheet.image = RgbImage(width, height);
  // The index names the first file in small letters and the others in
  // capitals; each is read once, under the name it has on disk.
  std::map<std::string, std::vector<std::uint8_t>> contents;
  for (const IconRecord& record : records) {
    // When nothing is found the name itself is kept, and readWholeFile then reports the missing
    // file.
    const std::string onDisk = files.findExisting(record.fileName).value_or(record.fileName);
    auto found = contents.find(onDisk);
    if (found == contents.end()) {
      found = contents.emplace(onDisk, readWholeFile(files, record.fileName)).first;
      sheet.files.push_back(record.fileName);
    }
    const std::vector<std::uint8_t>& bytes = found->second;
    // Icon n fills bytes kIconBytes * n up to kIconBytes * (n + 1), so icon 1 needs two blocks.
    // This check must come before the pointer below is formed.
    const std::size_t needed = static_cast<std::size_t>(kIconBytes) * (record.iconNumber + 1);
    if (bytes.size() < needed) {
      throw ViewError("tixview: " + record.fileName + " holds " + std::to_string(bytes.size()) + " bytes, icon " +
                      std::to_string(record.iconNumber) + " needs up to " + std::to_string(needed));
    }
    const std::uint8_t* icon = bytes.data() + static_cast<std::size_t>(kIconBytes) * record.iconNumber;
    for (int column = 0; column < kIconSide; ++column) {
      for (int row = 0; row < kIconSide; ++row) {
        // Icons are stored column by column: column 2, row 5 is byte 2 * kIconSide + 5.
        const int value = icon[kIconSide * column + row];
        if (value > 15) ++sheet.outOfRangeBytes;
        const int x = record.x + column, y = record.y + row;
        sheet.image.set(x, y, colourOfPixelByte(value, x, y));
      }
    }
  }
  return sheet;
}

void writePng(const RgbImage& image, const std::string& path) {
#if !TESSELOR_HAVE_PNG
  static_cast<void>(image);
  throw ViewError("tixview: " + path + ": PNG output is not available: tixview was built without libpng");
#else
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw ViewError("tixview: " + path + ": " + std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here. The null tests come first because png_jmpbuf needs
  // a valid png.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw ViewError("tixview: " + path + ": the PNG file could not be written");
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.at(0, y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  if (std::fclose(file) != 0) throw ViewError("tixview: " + path + ": " + std::strerror(errno));
#endif
}

}  // namespace tesselor::tixview
