/*
 * Normalises separators on a copy, so a name keeps its length and case.
 */
#include "platform/file_system.h"

namespace tesselor {

std::string withForwardSlashes(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

}  // namespace tesselor
