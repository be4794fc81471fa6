#include "platform/numbers.h"

#include <cmath>
#include <limits>

#include "platform/numbered_error.h"

namespace tesselor {

std::int16_t checked16(std::int64_t value) {
  if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
    throw NumberedError(errorcode::Overflow);
  }
  return static_cast<std::int16_t>(value);
}

std::int16_t add16(std::int64_t a, std::int64_t b) { return checked16(a + b); }
std::int16_t subtract16(std::int64_t a, std::int64_t b) { return checked16(a - b); }
std::int16_t multiply16(std::int64_t a, std::int64_t b) { return checked16(a * b); }

std::int64_t roundHalfEven(double value) {
  // 2^63 as a double; anything at or beyond it cannot be held.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(value) || value >= kLimit || value < -kLimit) throw NumberedError(errorcode::Overflow);
  // Worked out in integers rather than with nearbyint, so that the programs
  // need not load the maths library at start-up. From 2^52 on every double
  // is whole; below it the fraction left by truncation is exact.
  constexpr double kWhole = 4503599627370496.0;  // 2^52
  const auto truncated = static_cast<std::int64_t>(value);
  if (value >= kWhole || value <= -kWhole) return truncated;
  const double fraction = value - static_cast<double>(truncated);
  const bool odd = (truncated & 1) != 0;
  if (fraction > 0.5 || (fraction == 0.5 && odd)) return truncated + 1;
  if (fraction < -0.5 || (fraction == -0.5 && odd)) return truncated - 1;
  return truncated;
}

std::int16_t roundToInt16(double value) {
  // Rejecting far-out values first keeps the 64-bit conversion in range.
  if (!(value > -40000.0 && value < 40000.0)) throw NumberedError(errorcode::Overflow);
  return checked16(roundHalfEven(value));
}

std::int64_t remainderOf(std::int64_t dividend, std::int64_t divisor) {
  if (divisor == 0) throw NumberedError(errorcode::IllegalFunctionCall);
  if (divisor == -1) return 0;  // avoids the one overflowing case of %
  return dividend % divisor;    // C++ keeps the dividend's sign
}

}  // namespace tesselor
