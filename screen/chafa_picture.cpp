/*
 * Turns an RGB picture into the text that shows it in a grid of terminal cells, as block symbols
 * or as a Kitty or sixel image. A canvas configuration collects size, colours and pixel mode, and
 * a term info supplies the escape sequences. The configuration is completed before the canvas is
 * made from it; the canvas then takes the pixels and is printed to a string.
 */
#include "screen/chafa_picture.h"

#include <chafa.h>

#include <algorithm>

namespace tesselor {

std::string chafaPicture(const RgbImage& image, const ChafaTarget& target) {
  // Also keeps the divisions by columns and rows below from a zero divisor.
  if (image.width <= 0 || image.height <= 0 || target.columns <= 0 || target.rows <= 0) return {};
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, target.columns, target.rows);
  switch (target.colours) {
    case ColourDepth::TrueColour: chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR); break;
    // The 240-colour mode leaves out the first 16 entries, which terminal themes often change.
    case ColourDepth::Indexed256: chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_INDEXED_240); break;
    case ColourDepth::None: chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_FGBG); break;
  }
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  ChafaSymbolMap* symbols = nullptr;
  // Without colours a pixel protocol is passed over too, and symbols are used.
  if (target.pixels == PixelProtocol::None || target.colours == ColourDepth::None) {
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                                                       CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
    chafa_canvas_config_set_symbol_map(config, symbols);
  } else {
    // The fallback database entry knows both protocols' sequences.
    ChafaTermInfo* withPixels = chafa_term_info_copy(info);
    const char* term = target.pixels == PixelProtocol::Kitty ? "TERM=xterm-kitty" : "TERM=mlterm";
    // Detection reads this made-up environment, not the real one, so the result follows
    // target.pixels whatever TERM the program runs under.
    gchar* environment[] = {const_cast<gchar*>(term), nullptr};
    ChafaTermInfo* detected = chafa_term_db_detect(chafa_term_db_get_default(), environment);
    chafa_term_info_supplement(detected, withPixels);
    chafa_term_info_unref(withPixels);
    // The old info is released before detected takes its place, so the single unref at the end
    // fits both branches.
    chafa_term_info_unref(info);
    info = detected;
    int cellWidth = target.cellWidthPixels > 0 ? target.cellWidthPixels : 10;
    int cellHeight = target.cellHeightPixels > 0 ? target.cellHeightPixels : 20;
    if (target.pixels == PixelProtocol::Kitty) {
      // Kitty scales the picture into its cells itself: send about the
      // picture's own pixels, not the window's.
      cellWidth = std::max(1, (image.width + target.columns - 1) / target.columns);
      cellHeight = std::max(1, (image.height + target.rows - 1) / target.rows);
    }
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_canvas_config_set_pixel_mode(
        config, target.pixels == PixelProtocol::Kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  // The samples are read as packed RGB, three bytes a pixel with no padding between rows.
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, image.samples.data(), image.width, image.height,
                               image.width * 3);
  GString* printed = chafa_canvas_print(canvas, info);
  // Copied by length before g_string_free releases the characters as well.
  std::string out(printed->str, printed->len);
  g_string_free(printed, TRUE);
  chafa_canvas_unref(canvas);
  if (symbols != nullptr) chafa_symbol_map_unref(symbols);
  chafa_term_info_unref(info);
  chafa_canvas_config_unref(config);
  return out;
}

}  // namespace tesselor
