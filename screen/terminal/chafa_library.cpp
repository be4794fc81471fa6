/*
 * Binds libchafa at run time, so that a program can start on a system without it. The first call
 * of chafaLibrary opens the library and fills a static table of function pointers through load;
 * later calls return the same table, or nullptr again if that load failed. Built without the
 * headers, it returns nullptr every time.
 */
#include "screen/terminal/chafa_library.h"

#include <dlfcn.h>

#include "screen/shared_library.h"

namespace tesselor {

#if TESSELOR_HAVE_CHAFA
namespace {

// Fills `library` and returns true only if every function was found. The && chain stops at the
// first failure and leaves the pointers after it null, so a table from a failed load must not be
// used.
bool load(ChafaLibrary& library) {
  // RTLD_NOW makes missing dependencies fail here rather than at a later call; RTLD_LOCAL keeps
  // the library's symbols out of the lookups of libraries loaded afterwards.
  void* handle = ::dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  // glib's g_string_free is found through libchafa's own dependencies.
  const bool complete =
      resolveSymbol(handle, "chafa_calc_canvas_geometry", library.calcCanvasGeometry) &&
      resolveSymbol(handle, "chafa_canvas_config_new", library.canvasConfigNew) &&
      resolveSymbol(handle, "chafa_canvas_config_set_geometry", library.canvasConfigSetGeometry) &&
      resolveSymbol(handle, "chafa_canvas_config_set_canvas_mode", library.canvasConfigSetCanvasMode) &&
      resolveSymbol(handle, "chafa_canvas_config_set_pixel_mode", library.canvasConfigSetPixelMode) &&
      resolveSymbol(handle, "chafa_canvas_config_set_symbol_map", library.canvasConfigSetSymbolMap) &&
      resolveSymbol(handle, "chafa_canvas_config_set_cell_geometry", library.canvasConfigSetCellGeometry) &&
      resolveSymbol(handle, "chafa_canvas_config_unref", library.canvasConfigUnref) &&
      resolveSymbol(handle, "chafa_symbol_map_new", library.symbolMapNew) &&
      resolveSymbol(handle, "chafa_symbol_map_add_by_tags", library.symbolMapAddByTags) &&
      resolveSymbol(handle, "chafa_symbol_map_unref", library.symbolMapUnref) &&
      resolveSymbol(handle, "chafa_term_db_get_default", library.termDbGetDefault) &&
      resolveSymbol(handle, "chafa_term_db_get_fallback_info", library.termDbGetFallbackInfo) &&
      resolveSymbol(handle, "chafa_term_db_detect", library.termDbDetect) &&
      resolveSymbol(handle, "chafa_term_info_copy", library.termInfoCopy) &&
      resolveSymbol(handle, "chafa_term_info_supplement", library.termInfoSupplement) &&
      resolveSymbol(handle, "chafa_term_info_have_seq", library.termInfoHaveSeq) &&
      resolveSymbol(handle, "chafa_term_info_unref", library.termInfoUnref) &&
      resolveSymbol(handle, "chafa_canvas_new", library.canvasNew) &&
      resolveSymbol(handle, "chafa_canvas_draw_all_pixels", library.canvasDrawAllPixels) &&
      resolveSymbol(handle, "chafa_canvas_print", library.canvasPrint) &&
      resolveSymbol(handle, "chafa_canvas_unref", library.canvasUnref) &&
      resolveSymbol(handle, "g_string_free", library.stringFree) &&
      resolveSymbol(handle, "chafa_set_n_threads", library.setThreads);
  // The handle stays open: the functions are used until the program ends.
  return complete;
}

}  // namespace

const ChafaLibrary* chafaLibrary() {
  static ChafaLibrary library{};
  // A static local is initialised once, even with several threads calling, so a failed load is not
  // tried again.
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}
#else
const ChafaLibrary* chafaLibrary() { return nullptr; }
#endif

}  // namespace tesselor
