/*
 * Prepares each decode by deriving the parameters and recreating released tables, then hands both
 * to the fast or the step-by-step loop, which share one set of tables.
 */
#include "converter/lzw_decoder.h"

#include <climits>

#include "converter/lzw_tables.h"

namespace tesselor {

std::uint8_t* PixelTarget::rowsInPlace(std::int64_t, std::int64_t, std::int64_t, int) { return nullptr; }
void PixelTarget::inPlaceEnded(std::size_t, std::size_t) {}
// No plot row gets this far, so by default a corrupt table raises its error.
std::int64_t PixelTarget::firstRowUnread() const { return INT64_MAX; }

LzwDecoder::LzwDecoder() : tables_(std::make_unique_for_overwrite<LzwTables>()) {}
// Defined here because deleting the tables needs the complete LzwTables type, which the header
// only declares.
LzwDecoder::~LzwDecoder() = default;

DecodeResult LzwDecoder::decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                      KeyPoller& keys) {
  const Parameters params = parametersOf(info);
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeFast(*tables_, params, source, target, keys);
}

DecodeResult LzwDecoder::decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target,
                                         KeyPoller& keys) {
  const Parameters params = parametersOf(info);
  if (!tables_) tables_ = std::make_unique_for_overwrite<LzwTables>();
  return decodeStepByStep(*tables_, params, source, target, keys);
}

void LzwDecoder::releaseTables() { tables_.reset(); }

}  // namespace tesselor
