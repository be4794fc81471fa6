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

namespace tesselor {

struct GifInfo;
struct LzwTables;

// What a target that takes rows in place lets the decoder write beyond its
// plane: before row 0 (the decoder's constant strings) and past the end of
// its bottom row (the rest of the last string and of its 16-pixel copy).
inline constexpr std::size_t kInPlaceRoomBefore = 272;
inline constexpr std::size_t kInPlaceRoomAfter = 4097 + 32;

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

  // Memory in which the decoder may write the rows of a picture placed at
  // (left, top) with rows of `rowLength` pixels and values up to `highest`
  // in place (row y at y x rowLength, kInPlaceRoomBefore bytes before it and
  // kInPlaceRoomAfter past row bottom() - 1 free to use), instead of through
  // plot and plotRun; null where the target cannot take that picture so.
  virtual std::uint8_t* rowsInPlace(std::int64_t left, std::int64_t top, std::int64_t rowLength, int highest);
  // After a decode in place: the first `drawn` pixels from row 0 on are the
  // picture's, and those from there up to `written` were written over
  // without being the picture's: the target puts back what they held.
  virtual void inPlaceEnded(std::size_t drawn, std::size_t written);
  // The first row no later reader needs: a corrupt string table met while
  // the plot position is in this row or below it (or below bottom()) ends
  // decoding there as the end code would, with DecodeEnd::TableFault,
  // instead of raising error 9. Rows above row 0 never count as below it.
  // None unless a target says so.
  virtual std::int64_t firstRowUnread() const;
};

// How a decode ended.
enum class DecodeEnd {
  EndCode,      // the end code (or a clear code followed by it)
  KeyPressed,   // a key was waiting after a code
  EndOfData,    // the file ended first, and a code past its end found nextFree at 4097
  BelowTarget,  // the plot position reached the target's bottom row
  TableFault,   // a string walk longer than any string, at or below the target's firstRowUnread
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
  // 255. A walk that runs on at or below the target's firstRowUnread ends
  // decoding instead (DecodeEnd::TableFault).
  DecodeResult decodeStream(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys);
  // The step-by-step decode loop: same contract, same pixels.
  DecodeResult decodeReference(ImageDataSource& source, const GifInfo& info, PixelTarget& target, KeyPoller& keys);
  // Gives the tables' memory back (to the files written after the decode);
  // a later decode makes them again.
  void releaseTables();

 private:
  std::unique_ptr<LzwTables> tables_;
};

}  // namespace tesselor
