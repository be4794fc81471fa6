#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

namespace {

// How many of the digits at the start are '0', eight at a time.
std::size_t leadingZeros(std::string_view digits) {
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  std::size_t i = 0;
  for (; i + 8 <= digits.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, digits.data() + i, sizeof word);
    if (word != kZeros) break;
  }
  while (i < digits.size() && digits[i] == '0') ++i;
  return i;
}

}  // namespace

void ExactDecimal::addSignificant(std::string_view digits) {
  const std::size_t taken = std::min(kKeptDigits - kept_, digits.size());
  for (std::size_t i = 0; i < taken; ++i) digits_[kept_++] = static_cast<std::uint8_t>(digits[i] - '0');
  if (!laterNonZero_) laterNonZero_ = taken + leadingZeros(digits.substr(taken)) < digits.size();
}

void ExactDecimal::addIntegerDigits(std::string_view digits) {
  // Zeros before the first significant digit change nothing.
  if (!seenNonZero_) {
    digits.remove_prefix(leadingZeros(digits));
    if (digits.empty()) return;
    seenNonZero_ = true;
  }
  pointShift_ += static_cast<std::int64_t>(digits.size());
  addSignificant(digits);
}

void ExactDecimal::addFractionDigits(std::string_view digits) {
  if (!seenNonZero_) {
    // 0.05 is 0.5 times ten to the power -1.
    const std::size_t first = leadingZeros(digits);
    pointShift_ -= static_cast<std::int64_t>(first);
    digits.remove_prefix(first);
    if (digits.empty()) return;
    seenNonZero_ = true;
  }
  addSignificant(digits);
}

void ExactDecimal::addExponentDigits(std::string_view digits) {
  for (const char character : digits) {
    if (exponent_ == kExponentLimit) return;
    const int digit = character - '0';
    exponent_ = exponent_ > (kExponentLimit - digit) / 10 ? kExponentLimit : exponent_ * 10 + digit;
  }
}

std::int16_t ExactDecimal::roundToInt16() const {
  if (!seenNonZero_) return 0;
  // Both terms are far below 2^62: the sum cannot overflow.
  const std::int64_t power = pointShift_ + (exponentNegative_ ? -exponent_ : exponent_);
  if (power > 5) throw NumberedError(errorcode::Overflow);  // at least 100000
  if (power < 0) return 0;                                  // below 0.1
  const std::size_t integerDigits = static_cast<std::size_t>(power);
  std::int64_t magnitude = 0;
  for (std::size_t i = 0; i < integerDigits; ++i) magnitude = magnitude * 10 + (i < kept_ ? digits_[i] : 0);
  const int firstFraction = integerDigits < kept_ ? digits_[integerDigits] : 0;
  bool restNonZero = laterNonZero_;
  for (std::size_t i = integerDigits + 1; i < kept_; ++i) restNonZero = restNonZero || digits_[i] != 0;
  const bool halfway = firstFraction == 5 && !restNonZero;
  if (firstFraction > 5 || (firstFraction == 5 && restNonZero) || (halfway && magnitude % 2 == 1)) ++magnitude;
  return checked16(negative_ ? -magnitude : magnitude);
}

std::int64_t remainderOf(std::int64_t dividend, std::int64_t divisor) {
  if (divisor == 0) throw NumberedError(errorcode::IllegalFunctionCall);
  if (divisor == -1) return 0;  // avoids the one overflowing case of %
  return dividend % divisor;    // C++ keeps the dividend's sign
}

}  // namespace tesselor
