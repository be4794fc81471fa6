#include "converter/gif_reader.h"

#include <algorithm>

#include "converter/converter_texts.h"
#include "converter/options.h"
#include "converter/palette_converter.h"
#include "converter/run_warnings.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/numbered_error.h"
#include "platform/numbers.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"

// The part of a GIF file that the reader takes, in file order (N = 2^b
// entries, b = bitsPerPixel; words little-endian, low byte first):
//
//   offset    size  field
//   0         6     signature, compared with "GIF87a"
//   6         2     logical screen width            -> logicalWidth
//   8         2     logical screen height           -> logicalHeight
//   10        1     packed: bits 0-2 table size     -> bitsPerPixel = (packed & 7) + 1
//                   (bits 3-7 ignored; the table is read even without its flag)
//   11        1     background colour index         -> backgroundIndex
//   12        1     pixel aspect ratio, must be 0
//   13        3N    global colour table, red green blue per entry
//   13+3N     1     image separator, must be 0x2C ","
//   14+3N     2     image left                      -> imageLeft
//   16+3N     2     image top                       -> imageTop
//   18+3N     2     image width                     -> imageWidth
//   20+3N     2     image height                    -> imageHeight
//   22+3N     1     packed: bit 7 local colour table, bit 6 interlace, both must be 0
//   23+3N     1     LZW minimum code size           -> minCodeSize (1 to 11 accepted)
//   24+3N     1     first sub-block length          -> firstBlockLength
//   25+3N     ...   image data, read by the decoder
//
// Nothing after the image data is ever read. Bytes past the end read as 0.

namespace tesselor {
namespace {

constexpr std::string_view kAcceptedSignature = "GIF87a";
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kLocalColourTableFlag = 0x80;
constexpr std::uint8_t kInterlaceFlag = 0x40;
constexpr int kSmallestCodeSize = 1;
constexpr int kLargestCodeSize = 11;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
// Where the picture is one the converter does not take.
constexpr const char* kTessprepMakesOne = "tessprep makes a GIF87a that tesselor reads from any picture";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

GifReader::GifReader(FileSystem& files, ScreenServices& screen, GifInfo& info)
    : files_(files), screen_(screen), info_(info) {}

void GifReader::deriveNames(std::string_view commandLine, int nameLength) {
  const std::size_t length = std::min(commandLine.size(), static_cast<std::size_t>(std::max(nameLength, 0)));
  const std::string_view namePart = commandLine.substr(0, length);

  // Base name: what follows the last directory separator, cut before the
  // first blank. A drive prefix without a separator stays.
  std::string_view base = namePart;
  const auto lastSeparator = std::find_if(base.rbegin(), base.rend(), isSeparator);
  if (lastSeparator != base.rend()) base = base.substr(static_cast<std::size_t>(base.rend() - lastSeparator));
  base = base.substr(0, base.find(' '));
  info_.baseName = asciiUpper(base);

  // File name: the path kept, cut before the first blank; ".GIF" added when
  // no "." stands anywhere in it.
  std::string file(namePart.substr(0, namePart.find(' ')));
  if (file.find('.') == std::string::npos) file += ".GIF";
  info_.fileName = std::move(file);
}

void GifReader::openPicture() {
  std::unique_ptr<ByteSource> source;
  try {
    source = files_.openForReading(info_.fileName);
  } catch (const NumberedError& error) {
    // Only a missing file gets the program's own message; a missing
    // directory or a refused name goes on as the error it is.
    if (error.code() != errorcode::FileNotFound) throw;
  }
  if (source == nullptr || source->size() == 0) {
    screen_.printText(readertexts::kFileNotFound, LineEnd::Yes);
    throw ProgramEnd{exitstatus::kNotDone, visibleText(info_.fileName) + ": no such file or empty"};
  }
  picture_.emplace(std::move(source));
}

std::int16_t GifReader::readWord() {
  const int low = readByte();
  const int high = readByte();
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void GifReader::readSignature() {
  info_.signature.clear();
  for (std::size_t i = 0; i < kAcceptedSignature.size(); ++i) info_.signature += static_cast<char>(readByte());
  if (info_.signature == kAcceptedSignature) return;

  screen_.setTextColour(textcolour::kWarning);
  screen_.printText("WARNING! The file " + info_.baseName + ".GIF uses the " + info_.signature + " protocol.",
                    LineEnd::Yes);
  screen_.setTextColour(textcolour::kAfterWarning);
  const std::string answer = asciiUpper(screen_.inputLine(readertexts::kProceedPrompt));
  if (answer == "N") {
    throw ProgramEnd{exitstatus::kNotDone, visibleText(info_.fileName) + " is a " + visibleText(info_.signature) +
                                               " picture, not GIF87a; " + kTessprepMakesOne};
  }
}

void GifReader::readScreenDescriptor() {
  info_.logicalWidth = readWord();
  info_.logicalHeight = readWord();
  const std::uint8_t packed = readByte();
  info_.backgroundIndex = readByte();
  const std::uint8_t aspect = readByte();
  info_.bitsPerPixel = static_cast<std::int16_t>((packed & 7) + 1);
  if (aspect != 0) badFileExit("its pixel aspect ratio is " + std::to_string(aspect) + ", not 0");
}

void GifReader::readColourTable(PaletteConverter& converter, const Options& options) {
  const int entryCount = 1 << info_.bitsPerPixel;
  converter.startConversion();
  for (int index = 0; index < entryCount; ++index) {
    const int red = readByte();
    const int green = readByte();
    const int blue = readByte();
    converter.convertColour(index, red, green, blue);
  }
  if (options.noPaletteConversion == 0 && options.greyScale == 0) converter.matchInteractively(entryCount);
}

void GifReader::readImageStart() {
  // Also where an extension block (0x21) before the image, or a trailer
  // (0x3B) without any image, ends the program.
  if (const std::uint8_t separator = readByte(); separator != kImageSeparator) {
    badFileExit(separator == kExtensionIntroducer ? "an extension block comes before its image"
                                                  : "no image descriptor follows its colour table");
  }

  info_.imageLeft = readWord();
  info_.imageTop = readWord();
  info_.imageWidth = readWord();
  info_.imageHeight = readWord();
  // A 16-bit result: a sum outside -32768..32767 is error 6, as any.
  info_.imageRight = subtract16(add16(info_.imageLeft, info_.imageWidth), 1);

  // The local colour table test comes first, so both flags give its message.
  const std::uint8_t packed = readByte();
  if ((packed & kLocalColourTableFlag) != 0)
    imageFault(readertexts::kLocalColourMap, "its image has a colour table of its own");
  if ((packed & kInterlaceFlag) != 0) imageFault(readertexts::kInterlaced, "its image is interlaced");

  info_.minCodeSize = readByte();
  // A code size the decoder cannot work with ends here, before the screen is
  // touched.
  if (info_.minCodeSize < kSmallestCodeSize || info_.minCodeSize > kLargestCodeSize) {
    badFileExit("its code size " + std::to_string(info_.minCodeSize) + " is not 1 to 11");
  }
  info_.firstBlockLength = readByte();
}

void GifReader::badFileExit(const std::string& what) {
  screen_.beep();
  screen_.setTextColour(textcolour::kWarning);
  screen_.printText(readertexts::kBadFile, LineEnd::Yes);
  screen_.setTextColour(textcolour::kAfterWarning);
  throw ProgramEnd{exitstatus::kNotDone, visibleText(info_.fileName) + ": " + what + "; " + kTessprepMakesOne};
}

void GifReader::imageFault(const char* message, const std::string& what) {
  screen_.beep();
  screen_.printText(message, LineEnd::Yes);
  // The message says what is wrong; the line after it, who makes one right.
  throw ProgramEnd{exitstatus::kNotDone, visibleText(info_.fileName) + ": " + what + "; " + kTessprepMakesOne};
}

}  // namespace tesselor
