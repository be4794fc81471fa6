/*
 * Refills the buffer that the inline readers drain; the first empty read sets ended_, after which
 * the source is not read again.
 */
#include "platform/input_file.h"

namespace tesselor {

InputFile::InputFile(std::unique_ptr<ByteSource> source, std::size_t bufferSize)
    : source_(std::move(source)), buffer_(new std::uint8_t[bufferSize]), capacity_(bufferSize) {}

bool InputFile::refill() {
  if (ended_) return false;
  position_ = 0;
  filled_ = source_->read(buffer_.get(), capacity_);
  if (filled_ == 0) ended_ = true;
  return filled_ > 0;
}

}  // namespace tesselor
