// Placeholder until the component lands.
#include "converter/icon_index_writer.h"
namespace tesselor {
IconIndexWriter::IconIndexWriter(FileSystem& files) : files_(files) {}
void IconIndexWriter::writeIconIndex(const Options&, const ScanArea&, const std::string&) {}
void IconIndexWriter::close() {}
}
