// Fuzz target: the co-ordinate file's field reader and the text-to-number
// rule, on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "coordinate_file/coordinate_file.h"
#include "platform/numbered_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesselor;
  try {
    const CoordinateFields fields = readCoordinateFields(std::span<const std::uint8_t>(data, size));
    for (const CoordinateField& field : fields) {
      // The number read on the way equals the rule applied to the text.
      int streamed = 0, whole = 0;
      try {
        streamed = field.value();
      } catch (const NumberedError& error) {
        if (error.code() != errorcode::Overflow) __builtin_trap();
        streamed = -100000;
      }
      try {
        whole = textToNumber(field.text);
      } catch (const NumberedError& error) {
        if (error.code() != errorcode::Overflow) __builtin_trap();
        whole = -100000;
      }
      if (field.length == field.text.size() && streamed != whole) __builtin_trap();
      if (field.text.size() > kShownFieldLength) __builtin_trap();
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
