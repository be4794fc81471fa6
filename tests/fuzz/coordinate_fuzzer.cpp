// Fuzz target: the co-ordinate file's field reader and the text-to-number
// rule, on arbitrary bytes; and the same bytes typed ahead to the utility's
// questions, where lines taken in bulk must print, show and answer exactly
// as lines taken one at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "coordinate_file/coordinate_file.h"
#include "coordinate_utility/coordinate_utility.h"
#include "platform/numbered_error.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/one_line_at_a_time.h"
#include "support/recording_presenter.h"

namespace {

using namespace tesselor;

// What the questions print and leave on the screen, and their answers.
std::string askedWith(std::string_view typed, bool oneAtATime) {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText(typed);
  testing::OneLineAtATime single(keys);
  ScreenServices screen(presenter, oneAtATime ? static_cast<KeySource&>(single) : keys);
  std::string seen;
  try {
    for (const std::string& answer : askCoordinates(screen)) seen += answer + '\0';
  } catch (const NumberedError& error) {
    if (error.code() != errorcode::InputPastEndOfFile) __builtin_trap();
    seen += "end";
  }
  seen += presenter.transcript;
  for (int row = 1; row <= screen.mode().textRows; ++row) {
    for (int column = 1; column <= screen.mode().textColumns; ++column) {
      seen += static_cast<char>(screen.cell(row, column).character);
      seen += static_cast<char>(screen.cell(row, column).colour);
    }
  }
  seen += std::to_string(screen.cursorRow()) + ',' + std::to_string(screen.cursorColumn());
  return seen;
}

}  // namespace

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
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  if (askedWith(typed, false) != askedWith(typed, true)) __builtin_trap();
  return 0;
}
