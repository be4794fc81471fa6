#pragma once
// Helpers for the decoder tests: codes packed into bytes by hand, image data
// framed into sub-blocks, a minimal walk over a GIF file's fixed layout, and
// targets and key pollers that record what the decoder does.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/gif_reader.h"
#include "converter/lzw_decoder.h"
#include "support/gif_fixtures.h"

namespace tesselor::testing {

using ByteVector = std::vector<std::uint8_t>;

// Codes packed least significant bit first, each with the width given.
struct CodeWriter {
  ByteVector bytes;
  int bitCount = 0;
  CodeWriter& put(int code, int width) {
    for (int i = 0; i < width; ++i) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if ((code >> i) & 1) bytes.back() = static_cast<std::uint8_t>(bytes.back() | (1 << (bitCount % 8)));
      ++bitCount;
    }
    return *this;
  }
};

// Image data as the decoder finds it: the first sub-block's length (already
// read by the reader) and the bytes after it.
struct FramedData {
  int firstBlockLength = 0;
  ByteVector rest;
};

// Sub-blocks of `blockSize` bytes (the last one shorter), then a zero-length
// block and the trailer byte.
inline FramedData frame(std::span<const std::uint8_t> data, std::size_t blockSize) {
  FramedData framed;
  std::size_t position = 0;
  bool first = true;
  while (position < data.size()) {
    const std::size_t length = std::min(blockSize, data.size() - position);
    if (first) {
      framed.firstBlockLength = static_cast<int>(length);
      first = false;
    } else {
      framed.rest.push_back(static_cast<std::uint8_t>(length));
    }
    framed.rest.insert(framed.rest.end(), data.begin() + static_cast<std::ptrdiff_t>(position),
                       data.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
  }
  if (first) {
    framed.firstBlockLength = 0;
  } else {
    framed.rest.push_back(0);
  }
  framed.rest.push_back(0x3B);
  return framed;
}

// A GIF file walked at the fixed offsets the converter reads: signature,
// screen descriptor, 2^bitsPerPixel colour table entries, separator, image
// descriptor, minimum code size, first block length.
struct WalkedGif {
  GifInfo info;
  std::vector<Colour> colours;
  std::size_t dataOffset = 0;  // the first byte after firstBlockLength
  int aspectByte = 0;
  int imageFlags = 0;
};

inline int byteAt(std::span<const std::uint8_t> file, std::size_t offset) {
  return offset < file.size() ? file[offset] : 0;
}
inline std::int16_t wordAt(std::span<const std::uint8_t> file, std::size_t offset) {
  return static_cast<std::int16_t>(byteAt(file, offset) | (byteAt(file, offset + 1) << 8));
}

// Empty when the byte after the colour table is not the image separator.
inline std::optional<WalkedGif> walkGif(std::span<const std::uint8_t> file) {
  WalkedGif walked;
  GifInfo& info = walked.info;
  const int packed = byteAt(file, 10);
  info.bitsPerPixel = static_cast<std::int16_t>((packed & 7) + 1);
  info.backgroundIndex = static_cast<std::int16_t>(byteAt(file, 11));
  walked.aspectByte = byteAt(file, 12);
  const std::size_t entries = std::size_t{1} << info.bitsPerPixel;
  for (std::size_t i = 0; i < entries; ++i) {
    walked.colours.push_back({static_cast<std::uint8_t>(byteAt(file, 13 + 3 * i)),
                              static_cast<std::uint8_t>(byteAt(file, 14 + 3 * i)),
                              static_cast<std::uint8_t>(byteAt(file, 15 + 3 * i))});
  }
  std::size_t at = 13 + 3 * entries;
  if (byteAt(file, at) != 0x2C) return std::nullopt;
  info.imageLeft = wordAt(file, at + 1);
  info.imageTop = wordAt(file, at + 3);
  info.imageWidth = wordAt(file, at + 5);
  info.imageHeight = wordAt(file, at + 7);
  info.imageRight = static_cast<std::int16_t>(info.imageLeft + info.imageWidth - 1);
  walked.imageFlags = byteAt(file, at + 9);
  info.minCodeSize = static_cast<std::int16_t>(byteAt(file, at + 10));
  info.firstBlockLength = static_cast<std::int16_t>(byteAt(file, at + 11));
  walked.dataOffset = at + 12;
  return walked;
}

// The LZW data of a well-formed file, sub-blocks joined (up to the
// zero-length block).
inline ByteVector lzwDataOf(std::span<const std::uint8_t> file, const WalkedGif& walked) {
  ByteVector data;
  std::size_t at = walked.dataOffset;
  std::size_t length = static_cast<std::size_t>(walked.info.firstBlockLength);
  while (length != 0 && at + length <= file.size()) {
    data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                file.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    length = static_cast<std::size_t>(byteAt(file, at));
    ++at;
  }
  return data;
}

// A plane that keeps every pixel drawn on it and counts them.
class RecordingTarget : public PixelTarget {
 public:
  RecordingTarget(std::int64_t width, std::int64_t height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), -1) {}
  std::int64_t width() const override { return width_; }
  std::int64_t height() const override { return height_; }
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y * width_ + x)] = value;
    ++plotted_;
  }
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override {
    for (std::uint8_t value : values) plot(x++, y, value);
  }
  // The pixels from the top left corner in row order, -1 where none was drawn.
  std::vector<int> stream(std::size_t count) const {
    return {pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(std::min(count, pixels_.size()))};
  }
  const std::vector<int>& pixels() const { return pixels_; }
  // Pixels drawn on the plane.
  std::int64_t plotted() const { return plotted_; }

 private:
  std::int64_t width_;
  std::int64_t height_;
  std::vector<int> pixels_;
  std::int64_t plotted_ = 0;
};

// Polls that find a key at poll number `keyAt` (from 1), never when 0.
class CountingKeys : public KeyPoller {
 public:
  explicit CountingKeys(long keyAt = 0) : keyAt_(keyAt) {}
  std::string pollKey() override { return ++polls_ == keyAt_ ? "k" : ""; }
  long polls() const { return polls_; }

 private:
  long keyAt_;
  long polls_ = 0;
};

// Polls that find a key at poll number `keyAt` (from 1), never when 0, from a
// key source that looks for keys only now and then: the polls before its next
// look, and before the key, are quiet (certain to find nothing), and the
// decoder may count them as made without making them. With `longestStretch`
// 0 every poll before the key is quiet; otherwise each stretch of quiet polls
// after a look has a length from 0 to longestStretch - 1, in an order fixed
// by `seed`.
class QuietKeys : public KeyPoller {
 public:
  explicit QuietKeys(long keyAt, long longestStretch = 0, std::uint32_t seed = 1)
      : keyAt_(keyAt), longestStretch_(longestStretch), seed_(seed) {
    nextLook_ = 1 + stretch();
  }
  std::string pollKey() override {
    ++polls_;
    ++madePolls_;
    if (polls_ >= nextLook_) nextLook_ = polls_ + 1 + stretch();
    return polls_ == keyAt_ ? "k" : "";
  }
  std::uint64_t quietPolls() const override {
    long until = nextLook_;
    if (keyAt_ > polls_) until = std::min(until, keyAt_);
    return until > polls_ + 1 ? static_cast<std::uint64_t>(until - polls_ - 1) : 0;
  }
  void skipQuietPolls(std::uint64_t count) override {
    if (count > quietPolls()) overSkipped_ = true;
    polls_ += static_cast<long>(count);
    skippedPolls_ += static_cast<long>(count);
  }
  // Every poll, made or counted as made.
  long polls() const { return polls_; }
  long madePolls() const { return madePolls_; }
  long skippedPolls() const { return skippedPolls_; }
  // True once more polls were skipped than were quiet.
  bool overSkipped() const { return overSkipped_; }

 private:
  long stretch() {
    if (longestStretch_ == 0) return LONG_MAX / 2;
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<long>((seed_ >> 8) % static_cast<std::uint32_t>(longestStretch_));
  }

  long keyAt_;
  long longestStretch_;
  std::uint32_t seed_;
  long nextLook_ = 0;
  long polls_ = 0;
  long madePolls_ = 0;
  long skippedPolls_ = 0;
  bool overSkipped_ = false;
};

// A GifInfo for image data alone: a picture `width` wide at (left, top).
inline GifInfo streamInfo(int minCodeSize, int bitsPerPixel, int firstBlockLength, int width = 4096, int left = 0,
                          int top = 0) {
  GifInfo info;
  info.minCodeSize = static_cast<std::int16_t>(minCodeSize);
  info.bitsPerPixel = static_cast<std::int16_t>(bitsPerPixel);
  info.firstBlockLength = static_cast<std::int16_t>(firstBlockLength);
  info.imageLeft = static_cast<std::int16_t>(left);
  info.imageTop = static_cast<std::int16_t>(top);
  info.imageWidth = static_cast<std::int16_t>(width);
  info.imageRight = static_cast<std::int16_t>(left + width - 1);
  return info;
}

}  // namespace tesselor::testing
