#include "screen/terminal/terminfo_colours.h"

#include <dlfcn.h>

#include <mutex>

#include "screen/shared_library.h"

namespace tesselor {
namespace {

// libtinfo's functions used here; its TERMINAL is only passed back to it.
struct TerminfoLibrary {
  int (*setupTerm)(const char* term, int fd, int* error) = nullptr;
  int (*tigetNum)(const char* name) = nullptr;
  void* (*setCurTerm)(void* terminal) = nullptr;
  int (*delCurTerm)(void* terminal) = nullptr;
};

bool load(TerminfoLibrary& library) {
  void* handle = ::dlopen("libtinfo.so.6", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  // The handle stays open: the library may be asked again.
  return resolveSymbol(handle, "setupterm", library.setupTerm) && resolveSymbol(handle, "tigetnum", library.tigetNum) &&
         resolveSymbol(handle, "set_curterm", library.setCurTerm) &&
         resolveSymbol(handle, "del_curterm", library.delCurTerm);
}

const TerminfoLibrary* terminfoLibrary() {
  static TerminfoLibrary library{};
  static const bool loaded = load(library);
  return loaded ? &library : nullptr;
}

}  // namespace

std::optional<int> terminfoColourCount(const std::string& term) {
  if (term.empty()) return std::nullopt;
  const TerminfoLibrary* tinfo = terminfoLibrary();
  if (tinfo == nullptr) return std::nullopt;
  // libtinfo keeps the entry it read as its current terminal: one at a time.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  int error = 0;
  // Standard error only for the library's own checks: with an error
  // pointer given it prints nothing and never ends the program.
  if (tinfo->setupTerm(term.c_str(), 2, &error) != 0 || error != 1) return std::nullopt;
  // -1: the entry has no colours; -2: the name is not a number (not here).
  const int colours = tinfo->tigetNum("colors");
  tinfo->delCurTerm(tinfo->setCurTerm(nullptr));
  return colours < 0 ? -1 : colours;
}

}  // namespace tesselor
