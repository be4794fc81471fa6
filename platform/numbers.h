#pragma once
// The programs' number rules: integers are signed 16-bit unless said
// otherwise, a result outside -32768..32767 raises error 6 (Overflow), a real
// value stored into an integer rounds half to even, and a remainder takes the
// sign of the dividend.

#include <array>
#include <cstdint>
#include <string_view>

namespace tesselor {

// The value as a signed 16-bit integer; error 6 when it does not fit.
std::int16_t checked16(std::int64_t value);

std::int16_t add16(std::int64_t a, std::int64_t b);
std::int16_t subtract16(std::int64_t a, std::int64_t b);
std::int16_t multiply16(std::int64_t a, std::int64_t b);

// Nearest whole number, a value exactly halfway going to the even neighbour
// (2.5 gives 2, 3.5 gives 4, -0.5 gives 0). Error 6 for NaN or a value outside
// the 64-bit range.
std::int64_t roundHalfEven(double value);

// roundHalfEven into a signed 16-bit integer; error 6 when it does not fit.
std::int16_t roundToInt16(double value);

// A decimal number taken digit by digit, as exactly as rounding it to a
// 16-bit integer needs, however many digits it has and however large its
// exponent: the sign, the first significant digits, whether any digit after
// them is non-zero, and the power of ten. Memory stays the same for a number
// of a thousand digits or of a billion; no double is involved, so
// 60.50000000000000000001 is above the halfway point and rounds to 61.
class ExactDecimal {
 public:
  void setNegative() { negative_ = true; }
  // Each takes a run of the characters '0' to '9', in the order written;
  // a run costs about a cycle per digit.
  void addIntegerDigits(std::string_view digits);
  void addFractionDigits(std::string_view digits);
  void setExponentNegative() { exponentNegative_ = true; }
  void addExponentDigits(std::string_view digits);
  // The nearest integer, a value exactly halfway going to the even
  // neighbour; error 6 when that is outside -32768..32767.
  std::int16_t roundToInt16() const;

 private:
  // Digits from the first significant one on.
  void addSignificant(std::string_view digits);

  // Five integer digits at most fit in 16 bits; the digit after them and
  // whether any later one is non-zero settle the rounding. More are kept
  // only for margin.
  static constexpr std::size_t kKeptDigits = 16;
  // An exponent beyond this is as good as infinite: no number of digits a
  // file can hold brings it back into range.
  static constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000'000;

  bool negative_ = false;
  bool seenNonZero_ = false;
  std::array<std::uint8_t, kKeptDigits> digits_{};  // from the first non-zero digit
  std::size_t kept_ = 0;
  bool laterNonZero_ = false;  // a non-zero digit after the kept ones
  // The value is 0.d1 d2 d3 ... times ten to the power pointShift_ plus the
  // written exponent.
  std::int64_t pointShift_ = 0;
  bool exponentNegative_ = false;
  std::int64_t exponent_ = 0;
};

// The remainder of dividend / divisor with the sign of the dividend
// (-3 rem 2 is -1). The programs never divide by 0; a divisor of 0 raises
// error 5 rather than crashing.
std::int64_t remainderOf(std::int64_t dividend, std::int64_t divisor);

}  // namespace tesselor
