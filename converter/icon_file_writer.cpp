// Placeholder until the component lands.
#include "converter/icon_file_writer.h"
namespace tesselor {
IconFileWriter::IconFileWriter(FileSystem& files, ScreenServices& screen) : files_(files), screen_(screen) {}
void IconFileWriter::writeIconImages(const Options&, const ScanArea&, const std::string&, const ColourRemapTable&, std::int32_t&, std::int16_t&) {}
void IconFileWriter::close() {}
}
