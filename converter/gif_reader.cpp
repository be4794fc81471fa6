// Placeholder until the component lands.
#include "converter/gif_reader.h"
#include "platform/numbered_error.h"
namespace tesselor {
GifReader::GifReader(FileSystem& files, ScreenServices& screen, GifInfo& info) : files_(files), screen_(screen), info_(info) {}
void GifReader::deriveNames(std::string_view, int) { throw NumberedError(errorcode::IllegalFunctionCall); }
void GifReader::openPicture() {}
void GifReader::readSignature() {}
void GifReader::readScreenDescriptor() {}
void GifReader::readColourTable(PaletteConverter&, const Options&) {}
void GifReader::readImageStart() {}
std::uint8_t GifReader::readByte() { return 0; }
std::int16_t GifReader::readWord() { return 0; }
}
