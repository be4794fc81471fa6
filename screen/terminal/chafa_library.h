#pragma once
// libchafa, loaded the first time a picture is drawn through it (a pixel
// protocol on the terminal, or TIXVIEW's terminal drawing), so that the
// programs start without it and without the glib it brings. Include only
// where libchafa is called: the types come from <chafa.h>. Built without
// libchafa's headers (TESSELOR_HAVE_CHAFA 0), the library is never there and
// the callers take their way without it.

#ifndef TESSELOR_HAVE_CHAFA
#error "link the chafa_headers target: it says whether libchafa's headers were found"
#endif

#if TESSELOR_HAVE_CHAFA
#include <chafa.h>
#endif

namespace tesselor {

#if TESSELOR_HAVE_CHAFA

// The libchafa (and glib) functions the programs call.
struct ChafaLibrary {
  decltype(&chafa_calc_canvas_geometry) calcCanvasGeometry;
  decltype(&chafa_canvas_config_new) canvasConfigNew;
  decltype(&chafa_canvas_config_set_geometry) canvasConfigSetGeometry;
  decltype(&chafa_canvas_config_set_canvas_mode) canvasConfigSetCanvasMode;
  decltype(&chafa_canvas_config_set_pixel_mode) canvasConfigSetPixelMode;
  decltype(&chafa_canvas_config_set_symbol_map) canvasConfigSetSymbolMap;
  decltype(&chafa_canvas_config_set_cell_geometry) canvasConfigSetCellGeometry;
  decltype(&chafa_canvas_config_unref) canvasConfigUnref;
  decltype(&chafa_symbol_map_new) symbolMapNew;
  decltype(&chafa_symbol_map_add_by_tags) symbolMapAddByTags;
  decltype(&chafa_symbol_map_unref) symbolMapUnref;
  decltype(&chafa_term_db_get_default) termDbGetDefault;
  decltype(&chafa_term_db_get_fallback_info) termDbGetFallbackInfo;
  decltype(&chafa_term_db_detect) termDbDetect;
  decltype(&chafa_term_info_copy) termInfoCopy;
  decltype(&chafa_term_info_supplement) termInfoSupplement;
  decltype(&chafa_term_info_have_seq) termInfoHaveSeq;
  decltype(&chafa_term_info_unref) termInfoUnref;
  decltype(&chafa_canvas_new) canvasNew;
  decltype(&chafa_canvas_draw_all_pixels) canvasDrawAllPixels;
  decltype(&chafa_canvas_print) canvasPrint;
  decltype(&chafa_canvas_unref) canvasUnref;
  decltype(&g_string_free) stringFree;
  decltype(&chafa_set_n_threads) setThreads;
};
#else
struct ChafaLibrary;
#endif

// The library's functions, loaded on the first call; nullptr when libchafa
// cannot be loaded or lacks one of them (the callers then draw without it).
const ChafaLibrary* chafaLibrary();

}  // namespace tesselor
