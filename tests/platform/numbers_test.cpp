/*
 * Checks 16-bit arithmetic, rounding and remainders at the edges of their ranges, and the error
 * numbers that failures turn into. The arithmetic functions either return an exact result or raise
 * a numbered error, which the tests catch and compare as a plain code. Rounding is tested twice,
 * against a short table of worked values and against the C library over several hundred thousand
 * values.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/numbered_error.h"
#include "support/error_code.h"

namespace tesselor {
namespace {

TEST(Numbers, SixteenBitResultsOutsideTheRangeRaiseOverflow) {
  EXPECT_EQ(add16(32767, 0), 32767);
  EXPECT_EQ(subtract16(-32767, 1), -32768);
  // -181 * 181 is -32761, just inside the lower limit of -32768; 640 * 60 below is 38400, beyond
  // the upper one.
  EXPECT_EQ(multiply16(-181, 181), -32761);
  EXPECT_EQ(testing::errorCodeOf([] { add16(32767, 1); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { subtract16(-32768, 1); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { multiply16(640, 60); }), errorcode::Overflow);
}

// A half goes to the even neighbour: 75 / 30 is 2.5 and gives 2, while 105 / 30 is 3.5 and gives
// 4.
TEST(Numbers, RoundingGoesHalfToEven) {
  struct Case {
    double value;
    long long rounded;
  };
  for (Case c : {Case{2.5, 2},
                 {3.5, 4},
                 {100.5, 100},
                 {101.5, 102},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {0.49999, 0},
                 {6.6666, 7},
                 {200.0 / 30.0, 7},
                 {75.0 / 30.0, 2},
                 {105.0 / 30.0, 4}}) {
    EXPECT_EQ(roundHalfEven(c.value), c.rounded) << c.value;
  }
}

// The C library's nearbyint in the default rounding mode is the independent
// reference: multiples of 1/8 (every kind of half), the neighbours of the
// halves, values about 2^52 where doubles stop having fractions, and spread
// values of every size.
TEST(Numbers, RoundingAgreesWithTheLibraryOverEveryKindOfValue) {
  std::vector<double> values;
  // Eighths are exact in binary, so every fourth value is a whole or a true half, from -25000 to
  // 25000.
  for (int k = -200000; k <= 200000; ++k) values.push_back(k / 8.0);
  for (double half : {0.5, 1.5, 2.5, 1e6 + 0.5, 4503599627370495.5}) {
    for (double v : {half, -half}) {
      values.push_back(std::nextafter(v, 0.0));
      // Doubling v gives a target farther from zero for either sign, so this is the neighbour on
      // the outer side.
      values.push_back(std::nextafter(v, v * 2));
    }
  }
  for (double whole : {4503599627370496.0, 9007199254740992.0}) {
    for (double v : {whole, -whole}) {
      for (int step = 0; step < 4; ++step) {
        values.push_back(v);
        v = std::nextafter(v, 0.0);
      }
    }
  }
  // The fixed seed makes every run test the same values.
  std::mt19937_64 random(17);
  for (int i = 0; i < 100000; ++i) {
    // The exponent runs from 0 to 61 and the factor stays below 1, so every value fits a 64-bit
    // integer.
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 62));
    const double v = (static_cast<double>(random() % 1000000) / 1000000.0) * magnitude;
    values.push_back(random() % 2 == 0 ? v : -v);
  }
  // The lowest 64-bit integer, -2^63, is included; its positive counterpart would not fit the cast
  // below.
  values.push_back(-9223372036854775808.0);
  int wrong = 0;
  for (double v : values) {
    // The count rises only on a mismatch, so all of them are counted but just the first five are
    // printed.
    if (roundHalfEven(v) != static_cast<std::int64_t>(std::nearbyint(v)) && ++wrong <= 5) ADD_FAILURE() << v;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Numbers, RoundingIntoSixteenBitsChecksTheRange) {
  EXPECT_EQ(roundToInt16(32767.4), 32767);
  EXPECT_EQ(roundToInt16(-32768.5), -32768);  // halfway: to the even neighbour, which fits
  // Halfway between 32767 and 32768 the even one is 32768, which is out of range.
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(32767.5); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(40000); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(1e300); }), errorcode::Overflow);
  // NaN compares false with any bound, so a range check has to be written in a way that still
  // rejects it.
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(std::numeric_limits<double>::quiet_NaN()); }), errorcode::Overflow);
}

TEST(Numbers, RemainderTakesTheSignOfTheDividend) {
  EXPECT_EQ(remainderOf(7, 2), 1);
  EXPECT_EQ(remainderOf(-7, 2), -1);
  EXPECT_EQ(remainderOf(-8, 2), 0);
  EXPECT_EQ(remainderOf(7, -2), 1);
  // The plain % operator is undefined here because the quotient does not fit 64 bits, so this pair
  // needs its own path to the answer 0.
  EXPECT_EQ(remainderOf(INT64_MIN, -1), 0);
  EXPECT_EQ(testing::errorCodeOf([] { remainderOf(1, 0); }), errorcode::IllegalFunctionCall);
}

TEST(NumberedError, CarriesItsCodeAndTheTableMessage) {
  EXPECT_STREQ(NumberedError(53).what(), "File not found");
  EXPECT_STREQ(NumberedError(62).what(), "Input past end of file");
  EXPECT_STREQ(NumberedError(75).what(), "Path/File access error");
  EXPECT_EQ(NumberedError(61).code(), 61);
}

TEST(NumberedError, SystemErrorsMapToTheProgramsCodes) {
  struct Case {
    int systemError;
    int code;
  };
  // Several system errors share a code, such as ENOSPC and EDQUOT with 61, so a code cannot be
  // turned back into its cause.
  for (Case c : {Case{ENOENT, 53},
                 {ENOTDIR, 76},
                 {ENOSPC, 61},
                 {EDQUOT, 61},
                 {EACCES, 70},
                 {EROFS, 70},
                 {EMFILE, 67},
                 {EIO, 57},
                 {ENAMETOOLONG, 64},
                 {EISDIR, 75},
                 {EBUSY, 75}}) {
    EXPECT_EQ(codeForSystemError(c.systemError), c.code) << c.systemError;
  }
}

}  // namespace
}  // namespace tesselor
