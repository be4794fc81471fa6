/*
 * Decodes GIF image data by a fast or a step-by-step route, both working in one set of tables that
 * is kept between calls.
 */
#include "converter/lzw_decoder.h"

#include "converter/lzw_tables.h"

namespace tesselor {

// Default-initialised, not zeroed: a decode must not count on cleared tables.
LzwDecoder::LzwDecoder() : tables_(std::make_unique_for_overwrite<LzwTables>()) {}
LzwDecoder::~LzwDecoder() = default;

DecodeResult LzwDecoder::decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                      KeyPoller& keys, const DecodeRows& rows) {
  const Parameters params = parametersOf(info);
  // Null only after releaseTables(); the fresh tables then stay for later calls.
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeFast(*tables_, params, RowSpan::of(target, rows), source, target, keys);
}

DecodeResult LzwDecoder::decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                         KeyPoller& keys, const DecodeRows& rows) {
  const Parameters params = parametersOf(info);
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeStepByStep(*tables_, params, RowSpan::of(target, rows), source, target, keys);
}

// Frees the memory early; the decoder stays usable, since either decode allocates again.
void LzwDecoder::releaseTables() { tables_.reset(); }

}  // namespace tesselor
