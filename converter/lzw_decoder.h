#pragma once
// LzwDecoder: switches to the picture's display mode, draws the background
// box, loads the picture palette, then decodes the GIF image data straight
// onto the screen; a key press cuts decoding short.
//
// The decoding itself runs on an abstract byte source and an abstract pixel
// target, so that it can be driven from bytes in memory and drawn into any
// plane. Two decoders give the same pixels: the fast one that the program
// uses (sub-blocks unframed once, codes read many bits at a time, strings
// copied out whole), and the step-by-step one (readBit, readCode, the walk
// over the string tables through the pixel stack), kept as the reference the
// fast one is tested against.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "converter/palette_converter.h"

namespace tesselor {

class ScreenServices;
class ErrorHandlers;
class GifReader;
class InputFile;
struct GifInfo;
struct Options;

// The picture file from the first image data byte on.
class ImageDataSource {
 public:
  virtual ~ImageDataSource() = default;
  // The bytes available and not yet taken; empty only at the end of the file.
  virtual std::span<const std::uint8_t> peek() = 0;
  // Consumes `count` bytes from the front of what peek() gave.
  virtual void take(std::size_t count) = 0;
};

// The rest of an open picture file.
class InputFileDataSource : public ImageDataSource {
 public:
  explicit InputFileDataSource(InputFile& file) : file_(file) {}
  std::span<const std::uint8_t> peek() override;
  void take(std::size_t count) override;

 private:
  InputFile& file_;
};

// Bytes in memory, handed out at most `piece` bytes at a time.
class MemoryDataSource : public ImageDataSource {
 public:
  explicit MemoryDataSource(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}
  std::span<const std::uint8_t> peek() override {
    return bytes_.subspan(position_, std::min(piece_, bytes_.size() - position_));
  }
  void take(std::size_t count) override { position_ += count; }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

// Where decoded pixels go: a plane of rows 0 .. bottom() - 1.
class PixelTarget {
 public:
  virtual ~PixelTarget() = default;
  // The first row that can show nothing; decoding may end once the plot
  // position has reached it.
  virtual std::int64_t bottom() const = 0;
  // One pixel; nothing is drawn off the plane.
  virtual void plot(std::int64_t x, std::int64_t y, std::uint8_t value) = 0;
  // Pixels of row y from column x rightwards, clipped to the plane.
  virtual void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) = 0;
};

// The screen's pixel plane, through setPixel and setPixelRun (the mode's
// colour rule, clipping).
class ScreenPixelTarget : public PixelTarget {
 public:
  explicit ScreenPixelTarget(ScreenServices& screen) : screen_(screen) {}
  std::int64_t bottom() const override;
  void plot(std::int64_t x, std::int64_t y, std::uint8_t value) override;
  void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) override;

 private:
  ScreenServices& screen_;
};

// The keyboard, polled once per code without waiting.
class KeyPoller {
 public:
  virtual ~KeyPoller() = default;
  // True when a key was waiting; the key is taken and dropped.
  virtual bool keyPressed() = 0;
  // False only when no poll can ever find a key again: the polls that would
  // follow may then be left out, as they could change nothing.
  virtual bool keyCanCome() { return true; }
  // How many of the next keyPressed calls are certain to find no key: the
  // codes after which they would come may be decoded without them.
  virtual std::uint64_t quietPolls() { return 0; }
  // Counts `count` polls (at most quietPolls()) as made, each finding no key.
  virtual void skipQuietPolls(std::uint64_t count) { static_cast<void>(count); }
};

class ScreenKeyPoller : public KeyPoller {
 public:
  explicit ScreenKeyPoller(ScreenServices& screen) : screen_(screen) {}
  bool keyPressed() override;
  bool keyCanCome() override;
  std::uint64_t quietPolls() override;
  void skipQuietPolls(std::uint64_t count) override;

 private:
  ScreenServices& screen_;
};

// How a decode ended.
enum class DecodeEnd {
  EndCode,      // the end code (or a clear code followed by it)
  KeyPressed,   // a key was waiting after a code
  EndOfData,    // a data byte was needed after the file's last byte
  BelowTarget,  // the plot position reached the target's bottom row
};

class LzwDecoder {
 public:
  LzwDecoder();  // creates the tables and fills the constant ones
  ~LzwDecoder();

  // The decoding stage: screen set-up, the decode of the image data that
  // follows the image start in the reader's file, the bell, then the screen
  // is told the picture is complete.
  void decodeImage(GifReader& reader, const GifInfo& info, const Options& options, const PicturePalette& picturePalette,
                   ScreenServices& screen, ErrorHandlers& handlers);

  // The same stage on any image data source.
  DecodeEnd decodeOntoScreen(ImageDataSource& source, const GifInfo& info, const Options& options,
                             const PicturePalette& picturePalette, ScreenServices& screen, ErrorHandlers& handlers);

  // The decode loop alone (no set-up, no bell). Uses minCodeSize,
  // firstBlockLength, bitsPerPixel, imageLeft, imageTop and imageRight of
  // `info`. A string walk longer than any real string (a corrupt stream whose
  // table points at itself) raises error 9, as does a minCodeSize outside 1
  // to 11, a bitsPerPixel outside 1 to 8 or a firstBlockLength outside 0 to
  // 255.
  DecodeEnd decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys);
  // The step-by-step decode loop: same contract, same pixels.
  DecodeEnd decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys);

  struct Tables;

 private:
  std::unique_ptr<Tables> tables_;
};

}  // namespace tesselor
