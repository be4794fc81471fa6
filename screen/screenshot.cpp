/*
 * Looks each pixel's colour number up in the palette to build an RGB picture, then passes it to
 * the PNG writer; the outermost call turns a failed write into a message.
 */
#include "screen/screenshot.h"

#include <new>

#include "screen/png_writer.h"
#include "screen/screen_services.h"

namespace tesselor {

RgbImage screenPicture(const ScreenServices& screen) {
  const DisplayMode& mode = screen.mode();
  RgbImage picture(mode.width, mode.height);
  const auto pixels = screen.pixels();
  for (int y = 0; y < mode.height; ++y) {
    for (int x = 0; x < mode.width; ++x) {
      // The plane stores colour numbers row after row without padding, so the palette at the
      // moment of the call decides the colours.
      const Rgb666 colour = Rgb666::fromValue(screen.paletteEntry(
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(mode.width) + static_cast<std::size_t>(x)]));
      picture.set(x, y, packRgb(colour.red8(), colour.green8(), colour.blue8()));
    }
  }
  return picture;
}

void writeScreenshot(const ScreenServices& screen, FileSystem& files, const std::string& path) {
  if (!screen.mode().graphics) return;
  writePng(screenPicture(screen), files, path);
}

std::optional<std::string> tryWriteScreenshot(const ScreenServices& screen, FileSystem& files,
                                              const std::string& path) {
  try {
    writeScreenshot(screen, files, path);
  } catch (const PngWriteError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return path + ": out of memory";
  }
  // Reached in text mode too, where no file was written.
  return std::nullopt;
}

}  // namespace tesselor
