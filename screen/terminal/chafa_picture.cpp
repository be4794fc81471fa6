#include "screen/terminal/chafa_picture.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "screen/terminal/chafa_library.h"
#include "screen/terminal/kitty_picture.h"

namespace tesselor {
namespace {

#if TESSELOR_HAVE_CHAFA
// libchafa's threads for a picture: one for every so many pixels, at most as
// many as the processor runs at once (libchafa's default is one for each,
// which costs more to start than a small picture takes to draw).
constexpr std::size_t kPixelsPerThread = 128 * 1024;

int threadsFor(const RgbImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  const std::size_t wanted = pixels / kPixelsPerThread + 1;
  const std::size_t available = std::max(1U, std::thread::hardware_concurrency());
  return static_cast<int>(std::min(wanted, available));
}

std::vector<std::uint8_t> withOpaqueAlpha(const RgbImage& image) {
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  std::vector<std::uint8_t> rgba(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba[4 * i] = image.samples[3 * i];
    rgba[4 * i + 1] = image.samples[3 * i + 1];
    rgba[4 * i + 2] = image.samples[3 * i + 2];
    rgba[4 * i + 3] = 0xFF;
  }
  return rgba;
}
#endif

}  // namespace

bool chafaPicturesAvailable() { return chafaLibrary() != nullptr; }

std::string chafaPicture(const RgbImage& image, const ChafaTarget& target) {
  if (image.width <= 0 || image.height <= 0 || target.columns <= 0 || target.rows <= 0) return {};
  // Kitty takes compressed pixels; libchafa sends them raw (four bytes a
  // pixel, in base64).
  if (target.pixels == PixelProtocol::Kitty && target.colours != ColourDepth::None) {
    std::string picture = kittyPicture(image, target.columns, target.rows);
    if (!picture.empty()) return picture;
  }
#if !TESSELOR_HAVE_CHAFA
  return {};
#else
  const ChafaLibrary* chafa = chafaLibrary();
  if (chafa == nullptr) return {};
  chafa->setThreads(threadsFor(image));
  ChafaCanvasConfig* config = chafa->canvasConfigNew();
  chafa->canvasConfigSetGeometry(config, target.columns, target.rows);
  switch (target.colours) {
    case ColourDepth::TrueColour: chafa->canvasConfigSetCanvasMode(config, CHAFA_CANVAS_MODE_TRUECOLOR); break;
    case ColourDepth::Indexed256: chafa->canvasConfigSetCanvasMode(config, CHAFA_CANVAS_MODE_INDEXED_240); break;
    // 16 foregrounds over 8 backgrounds: terminals of 8 colours (the Linux
    // console) show the bright backgrounds as the normal ones.
    case ColourDepth::Basic16: chafa->canvasConfigSetCanvasMode(config, CHAFA_CANVAS_MODE_INDEXED_16_8); break;
    case ColourDepth::None: chafa->canvasConfigSetCanvasMode(config, CHAFA_CANVAS_MODE_FGBG); break;
  }
  ChafaTermInfo* info = chafa->termDbGetFallbackInfo(chafa->termDbGetDefault());
  ChafaSymbolMap* symbols = nullptr;
  if (target.pixels == PixelProtocol::None || target.colours == ColourDepth::None) {
    chafa->canvasConfigSetPixelMode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    symbols = chafa->symbolMapNew();
    chafa->symbolMapAddByTags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                                                    CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
    chafa->canvasConfigSetSymbolMap(config, symbols);
  } else {
    // The fallback database entry knows both protocols' sequences.
    ChafaTermInfo* withPixels = chafa->termInfoCopy(info);
    const char* term = target.pixels == PixelProtocol::Kitty ? "TERM=xterm-kitty" : "TERM=mlterm";
    gchar* environment[] = {const_cast<gchar*>(term), nullptr};
    ChafaTermInfo* detected = chafa->termDbDetect(chafa->termDbGetDefault(), environment);
    chafa->termInfoSupplement(detected, withPixels);
    chafa->termInfoUnref(withPixels);
    chafa->termInfoUnref(info);
    info = detected;
    int cellWidth = target.cellWidthPixels > 0 ? target.cellWidthPixels : 10;
    int cellHeight = target.cellHeightPixels > 0 ? target.cellHeightPixels : 20;
    if (target.pixels == PixelProtocol::Kitty) {
      // Kitty scales the picture into its cells itself: send about the
      // picture's own pixels, not the window's.
      cellWidth = std::max(1, (image.width + target.columns - 1) / target.columns);
      cellHeight = std::max(1, (image.height + target.rows - 1) / target.rows);
    }
    chafa->canvasConfigSetCellGeometry(config, cellWidth, cellHeight);
    chafa->canvasConfigSetPixelMode(
        config, target.pixels == PixelProtocol::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
  }
  ChafaCanvas* canvas = chafa->canvasNew(config);
  // Four bytes a pixel: libchafa 1.12 mis-reads packed 3-byte rows whose
  // length is not a multiple of 4 (a 630-wide sheet shows grey stripes).
  const std::vector<std::uint8_t> rgba = withOpaqueAlpha(image);
  chafa->canvasDrawAllPixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), image.width, image.height,
                             image.width * 4);
  GString* printed = chafa->canvasPrint(canvas, info);
  std::string out(printed->str, printed->len);
  chafa->stringFree(printed, TRUE);
  chafa->canvasUnref(canvas);
  if (symbols != nullptr) chafa->symbolMapUnref(symbols);
  chafa->termInfoUnref(info);
  chafa->canvasConfigUnref(config);
  return out;
#endif
}

}  // namespace tesselor
