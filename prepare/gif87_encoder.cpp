/*
 * Encodes an indexed picture into GIF bytes held in memory. giflib is opened on a callback that
 * appends to the result vector, then takes the screen description with the global colour table,
 * one image description and the rows from top to bottom. Its error codes become PrepareError.
 */
#include "prepare/gif87_encoder.h"

#include <gif_lib.h>

#include <string>

#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// giflib takes a count below `length` as a failed write, so the full length is returned.
int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  bytes->insert(bytes->end(), data, data + length);
  return length;
}

[[noreturn]] void encoderFailed(int error) {
  const char* text = GifErrorString(error);
  throw PrepareError(std::string("the GIF encoder (giflib) failed: ") + (text != nullptr ? text : "no reason given"));
}

}  // namespace

std::vector<std::uint8_t> encodeGif87(const IndexedPicture& picture) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, appendBytes, &error);
  if (gif == nullptr) encoderFailed(error);

  std::vector<GifColorType> colours;
  for (const Rgb& colour : picture.colourTable) colours.push_back({colour.red, colour.green, colour.blue});
  // The count must be a power of two, so the table has to arrive padded.
  ColorMapObject* colourMap = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  // The code is taken by value, read from gif->Error before closing frees `gif`.
  const auto fail = [&](int code) {
    GifFreeMapObject(colourMap);
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
    encoderFailed(code);
  };
  if (colourMap == nullptr) fail(E_GIF_ERR_NOT_ENOUGH_MEM);

  // GIF87a: no extension is ever written, and the version says so.
  EGifSetGifVersion(gif, false);
  if (EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, colourMap) == GIF_ERROR) fail(gif->Error);
  if (EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr) == GIF_ERROR) fail(gif->Error);
  std::vector<GifPixelType> row(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    const auto start = picture.indices.begin() + static_cast<std::ptrdiff_t>(y) * picture.width;
    // EGifPutLine wants a writable row, while the picture is const.
    row.assign(start, start + picture.width);
    if (EGifPutLine(gif, row.data(), picture.width) == GIF_ERROR) fail(gif->Error);
  }
  GifFreeMapObject(colourMap);
  // Closing writes the final ";", so `bytes` is complete only after it.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) encoderFailed(error);
  return bytes;
}

}  // namespace tesselor::prepare
