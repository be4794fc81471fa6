#pragma once
// LzwDecoder: decodes the GIF image data from a byte source into a pixel
// target, row by row from the image's top left corner, polling the keyboard
// once per code; a key press cuts decoding short.
//
// Two loops give the same pixels: the fast one that the program uses
// (lzw_fast_loop.cpp: sub-blocks unframed once, codes read many bits at a
// time, strings copied whole out of a history of decoded pixels), and the
// step-by-step one (lzw_step_loop.cpp: readBit, readCode, the walk over the
// string tables through the pixel stack), kept as the reference the fast one
// is tested against. The screen set-up around the decode is the decoding
// stage's (decoding_stage.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "converter/image_data_source.h"
#include "screen/key_source.h"
#include "screen/zero_pages.h"

namespace tesselor {

struct GifInfo;
struct LzwTables;

// Where decoded pixels go: a plane of width() x height() pixels.
class PixelTarget {
 public:
  virtual ~PixelTarget() = default;
  virtual std::int64_t width() const = 0;
  virtual std::int64_t height() const = 0;
  // One pixel; nothing is drawn off the plane.
  virtual void plot(std::int64_t x, std::int64_t y, std::uint8_t value) = 0;
  // Pixels of row y from column x rightwards, clipped to the plane.
  virtual void plotRun(std::int64_t x, std::int64_t y, std::span<const std::uint8_t> values) = 0;

  // The one optional handover of a whole plane. Asked once, before the first
  // pixel, and only for a picture whose rows are the plane's rows (from its
  // top left corner, as wide as it): whether the target takes the picture,
  // with values from 0 to `highest`, as one plane of width() x height()
  // pixels at the end of the decode, in place of plot and plotRun.
  virtual bool takesPlane(int highest) {
    static_cast<void>(highest);
    return false;
  }
  // That plane, row y at y x width(), once decoding has ended: its first
  // `drawn` pixels are the picture's, every other one is 0.
  virtual void takePlane(ZeroPages plane, std::size_t drawn) {
    static_cast<void>(plane);
    static_cast<void>(drawn);
  }
};

// Which rows a decode makes: the caller's decision (what later stages read
// back or show), not the target's.
struct DecodeRows {
  // Decoding ends once the plot position reaches this row
  // (DecodeEnd::BelowTarget), as it does at the target's last row.
  std::int64_t end = INT64_MAX;
  // The first row no later stage reads: a corrupt string table met while the
  // plot position is in this row or below it (or below the rows decoded)
  // ends decoding there as the end code would (DecodeEnd::TableFault)
  // instead of raising error 9. Rows above row 0 never count as below it.
  std::int64_t firstUnread = INT64_MAX;
};

// How a decode ended.
enum class DecodeEnd {
  EndCode,      // the end code (or a clear code followed by it)
  KeyPressed,   // a key was waiting after a code
  EndOfData,    // the file ended first, and a code past its end found nextFree at 4097
  BelowTarget,  // the plot position reached the target's last row or DecodeRows::end
  TableFault,   // a string walk longer than any string, at or below DecodeRows::firstUnread
};

// How a decode ended, and where.
struct DecodeResult {
  DecodeEnd end;
  // The plot position's row when decoding ended: the row of the next pixel.
  std::int64_t plotRow;
  // The code after which decoding ended was the end code, or the last code
  // past the end of the file: the image data had ended there, whatever the
  // poll after that code found.
  bool dataEnded;
};

class LzwDecoder {
 public:
  LzwDecoder();  // creates the tables
  ~LzwDecoder();
  LzwDecoder(const LzwDecoder&) = delete;
  LzwDecoder& operator=(const LzwDecoder&) = delete;

  // The program's decode: the fast loop. Uses minCodeSize, firstBlockLength,
  // bitsPerPixel, imageLeft, imageTop and imageRight of `info`. Past the end
  // of the file every byte reads as 0 and decoding goes on, nextFree counting
  // on to 4097; the first code read past the end that finds it there is the
  // last. A string walk longer than any real string (a corrupt stream whose
  // table points at itself) raises error 9, as does a minCodeSize outside 1
  // to 11, a bitsPerPixel outside 1 to 8 or a firstBlockLength outside 0 to
  // 255. A walk that runs on at or below rows.firstUnread ends decoding
  // instead (DecodeEnd::TableFault).
  DecodeResult decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys,
                            const DecodeRows& rows = {});
  // The step-by-step decode loop: same contract, same pixels. It never
  // hands a plane over: it plots pixel by pixel.
  DecodeResult decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys,
                               const DecodeRows& rows = {});
  // Gives the tables' memory back (to the files written after the decode);
  // a later decode makes them again.
  void releaseTables();

 private:
  std::unique_ptr<LzwTables> tables_;
};

}  // namespace tesselor
