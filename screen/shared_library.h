#pragma once
// Libraries loaded only when first used, so that a plain run does not pay
// for starting them.

#include <dlfcn.h>

namespace tesselor {

// Looks `name` up in a library opened with dlopen; false when it is missing.
template <typename Function>
bool resolveSymbol(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace tesselor
