#pragma once
// GifReader: the picture's file name and base name, then the GIF container up
// to the first byte of compressed image data. It accepts one image with a
// global colour table, no local colour table, no interlacing and nothing
// between the colour table and the image; a file outside that subset ends
// the program with a fixed message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input_file.h"

namespace tesselor {

class FileSystem;
class ScreenServices;
class PaletteConverter;
struct Options;

struct GifInfo {
  std::string fileName;  // name under which the picture is opened
  std::string baseName;  // the stem of all output file names
  std::string signature;
  std::int16_t logicalWidth = 0;
  std::int16_t logicalHeight = 0;
  std::int16_t bitsPerPixel = 0;  // 1 to 8
  std::int16_t backgroundIndex = 0;
  std::int16_t imageLeft = 0;
  std::int16_t imageTop = 0;
  std::int16_t imageWidth = 0;
  std::int16_t imageHeight = 0;
  std::int16_t imageRight = 0;  // imageLeft + imageWidth - 1, 16-bit arithmetic
  std::int16_t minCodeSize = 0;
  std::int16_t firstBlockLength = 0;
};

// The texts the reader prints.
namespace readertexts {
inline constexpr const char* kFileNotFound = "File not found!";
inline constexpr const char* kBadFile = "ERROR! Bad file.";
inline constexpr const char* kLocalColourMap = "Error: Local colormap encountered!";
inline constexpr const char* kInterlaced = "Error: Graphic is interlaced!";
inline constexpr const char* kProceedPrompt = "Proceed anyway(Y/N)?";
}  // namespace readertexts

class GifReader {
 public:
  GifReader(FileSystem& files, ScreenServices& screen, GifInfo& info);

  // fileName and baseName from the first nameLength characters of the
  // command line. Both "\" and "/" separate directories: the base name never
  // holds one, the file name keeps the path.
  void deriveNames(std::string_view commandLine, int nameLength);
  // Opens fileName; "File not found!" and the end for a missing or empty file.
  // Any other failure to open is raised as its numbered error.
  void openPicture();
  // The first six bytes; anything but "GIF87a" asks whether to go on.
  void readSignature();
  // The logical screen descriptor; an aspect byte other than 0 is a bad file.
  void readScreenDescriptor();
  // Reads the global colour table entry by entry into the converter.
  void readColourTable(PaletteConverter& converter, const Options& options);
  // The separator, the image descriptor, minCodeSize and firstBlockLength.
  void readImageStart();

  // The next byte of the file, 0 past its end.
  std::uint8_t readByte() {
    const int byte = picture_->readByte();
    return byte < 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(byte);
  }
  // The next two bytes, signed 16-bit little-endian; missing bytes are 0.
  std::int16_t readWord();
  // The open picture, for the decoder's bulk reads.
  InputFile& picture() { return *picture_; }
  // Closes the picture once nothing more is read from it: its buffer's
  // memory can serve the files written next.
  void closePicture() { picture_.reset(); }

 private:
  // Beep, "ERROR! Bad file." in colour 12, colour 8, the end.
  // `what` says what is wrong with the picture, for the line on standard error.
  [[noreturn]] void badFileExit(const std::string& what);
  // Beep, the message in the current colour, the end; `what` as for
  // badFileExit.
  [[noreturn]] void imageFault(const char* message, const std::string& what);

  FileSystem& files_;
  ScreenServices& screen_;
  GifInfo& info_;
  std::optional<InputFile> picture_;
};

}  // namespace tesselor
