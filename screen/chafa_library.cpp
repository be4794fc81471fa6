/*
 * Loads libchafa at run time and fills one table of function pointers from it. The first call of
 * chafaLibrary opens the library and looks the names up; later calls give back the same answer.
 * The table is handed out only when every lookup succeeded, so a caller tests one pointer and
 * needs no check per function.
 */
#include "screen/chafa_library.h"

#include <dlfcn.h>

namespace tesselor {
namespace {

// The function type comes from the field passed in, so the cast follows the table's declaration;
// dlsym itself checks no signature. A missing symbol leaves the field null.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

// The && chain stops at the first missing symbol, leaving the later fields null; such a
// half-filled table counts as a failure.
bool load(ChafaLibrary& library) {
  // RTLD_NOW makes unresolved functions fail here, not at their first call; RTLD_LOCAL keeps the
  // library's symbols out of lookups by libraries loaded later.
  void* handle = ::dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  // glib's g_string_free is found through libchafa's own dependencies.
  const bool complete = resolve(handle, "chafa_calc_canvas_geometry", library.calcCanvasGeometry) &&
                        resolve(handle, "chafa_canvas_config_new", library.canvasConfigNew) &&
                        resolve(handle, "chafa_canvas_config_set_geometry", library.canvasConfigSetGeometry) &&
                        resolve(handle, "chafa_canvas_config_set_canvas_mode", library.canvasConfigSetCanvasMode) &&
                        resolve(handle, "chafa_canvas_config_set_pixel_mode", library.canvasConfigSetPixelMode) &&
                        resolve(handle, "chafa_canvas_config_set_symbol_map", library.canvasConfigSetSymbolMap) &&
                        resolve(handle, "chafa_canvas_config_set_cell_geometry", library.canvasConfigSetCellGeometry) &&
                        resolve(handle, "chafa_canvas_config_unref", library.canvasConfigUnref) &&
                        resolve(handle, "chafa_symbol_map_new", library.symbolMapNew) &&
                        resolve(handle, "chafa_symbol_map_add_by_tags", library.symbolMapAddByTags) &&
                        resolve(handle, "chafa_symbol_map_unref", library.symbolMapUnref) &&
                        resolve(handle, "chafa_term_db_get_default", library.termDbGetDefault) &&
                        resolve(handle, "chafa_term_db_get_fallback_info", library.termDbGetFallbackInfo) &&
                        resolve(handle, "chafa_term_db_detect", library.termDbDetect) &&
                        resolve(handle, "chafa_term_info_copy", library.termInfoCopy) &&
                        resolve(handle, "chafa_term_info_supplement", library.termInfoSupplement) &&
                        resolve(handle, "chafa_term_info_have_seq", library.termInfoHaveSeq) &&
                        resolve(handle, "chafa_term_info_unref", library.termInfoUnref) &&
                        resolve(handle, "chafa_canvas_new", library.canvasNew) &&
                        resolve(handle, "chafa_canvas_draw_all_pixels", library.canvasDrawAllPixels) &&
                        resolve(handle, "chafa_canvas_print", library.canvasPrint) &&
                        resolve(handle, "chafa_canvas_unref", library.canvasUnref) &&
                        resolve(handle, "g_string_free", library.stringFree);
  // The handle stays open: the functions are used until the program ends.
  return complete;
}

}  // namespace

const ChafaLibrary* chafaLibrary() {
  // Both statics are initialised once, even with several threads calling, so a failed load is
  // remembered and not tried again.
  static ChafaLibrary library{};
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}

}  // namespace tesselor
