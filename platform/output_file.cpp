#include "platform/output_file.h"

#include <cstring>

#include "platform/numbered_error.h"

namespace tesselor {

OutputFile::OutputFile(std::unique_ptr<ByteSink> sink, std::size_t bufferSize)
    : sink_(std::move(sink)), buffer_(new std::uint8_t[bufferSize]), capacity_(bufferSize) {}

OutputFile::~OutputFile() {
  if (!sink_) return;
  // Keep what was written so far; a failure here cannot be reported any more.
  try {
    close();
  } catch (const NumberedError&) {
  }
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= capacity_) {
    flush();
    sink_->write(bytes.data(), bytes.size());
    return;
  }
  if (used_ + bytes.size() > capacity_) flush();
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::flush() {
  if (used_ == 0) return;
  std::size_t count = used_;
  used_ = 0;  // a failed write is not retried
  sink_->write(buffer_.get(), count);
}

void OutputFile::close() {
  if (!sink_) return;
  std::unique_ptr<ByteSink> sink = std::move(sink_);
  std::size_t count = used_;
  used_ = 0;
  if (count > 0) sink->write(buffer_.get(), count);
  sink->close();
}

}  // namespace tesselor
