#pragma once
// The programs' number rules: integers are signed 16-bit unless said
// otherwise, a result outside -32768..32767 raises error 6 (Overflow), a real
// value stored into an integer rounds half to even, and a remainder takes the
// sign of the dividend.

#include <cstdint>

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

// The remainder of dividend / divisor with the sign of the dividend
// (-3 rem 2 is -1). The programs never divide by 0; a divisor of 0 raises
// error 5 rather than crashing.
std::int64_t remainderOf(std::int64_t dividend, std::int64_t divisor);

}  // namespace tesselor
