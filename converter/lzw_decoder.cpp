#include "converter/lzw_decoder.h"

#include "converter/lzw_tables.h"

namespace tesselor {

std::uint8_t* PixelTarget::rowsInPlace(std::int64_t, std::int64_t, std::int64_t, int) { return nullptr; }
void PixelTarget::inPlaceEnded(std::size_t, std::size_t) {}

LzwDecoder::LzwDecoder() : tables_(std::make_unique_for_overwrite<LzwTables>()) {}
LzwDecoder::~LzwDecoder() = default;

DecodeEnd LzwDecoder::decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys) {
  const Parameters params = parametersOf(info);
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeFast(*tables_, params, source, target, keys);
}

DecodeEnd LzwDecoder::decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                      KeyPoller& keys) {
  const Parameters params = parametersOf(info);
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeStepByStep(*tables_, params, source, target, keys);
}

void LzwDecoder::releaseTables() { tables_.reset(); }

}  // namespace tesselor
