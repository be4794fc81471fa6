// Placeholder until the component lands.
#include "converter/lzw_decoder.h"
namespace tesselor {
LzwDecoder::LzwDecoder() {}
void LzwDecoder::decodeImage(GifReader&, const GifInfo&, const Options&, const PicturePalette&, ScreenServices&, ErrorHandlers&) {}
}
