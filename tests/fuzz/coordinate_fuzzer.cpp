// Fuzz target: the co-ordinate file's field reader and the text-to-number
// rule, on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "converter/coordinate_file.h"
#include "platform/numbered_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesselor;
  try {
    const CoordinateTexts fields = readCoordinateFields(std::span<const std::uint8_t>(data, size));
    for (const std::string& field : fields) {
      try {
        textToNumber(field);
      } catch (const NumberedError& error) {
        if (error.code() != errorcode::Overflow) __builtin_trap();
      }
    }
  } catch (const NumberedError& error) {
    if (error.code() != errorcode::InputPastEndOfFile) __builtin_trap();
  }
  try {
    textToNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const NumberedError& error) {
    if (error.code() != errorcode::Overflow) __builtin_trap();
  }
  return 0;
}
