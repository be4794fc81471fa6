#include "platform/numbers.h"

#include <gtest/gtest.h>

#include "platform/numbered_error.h"
#include "support/error_code.h"

namespace tesselor {
namespace {

TEST(Numbers, SixteenBitResultsOutsideTheRangeRaiseOverflow) {
  EXPECT_EQ(add16(32767, 0), 32767);
  EXPECT_EQ(subtract16(-32767, 1), -32768);
  EXPECT_EQ(multiply16(-181, 181), -32761);
  EXPECT_EQ(testing::errorCodeOf([] { add16(32767, 1); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { subtract16(-32768, 1); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { multiply16(640, 60); }), errorcode::Overflow);
}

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

TEST(Numbers, RoundingIntoSixteenBitsChecksTheRange) {
  EXPECT_EQ(roundToInt16(32767.4), 32767);
  EXPECT_EQ(roundToInt16(-32768.5), -32768);  // halfway: to the even neighbour, which fits
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(32767.5); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(40000); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(1e300); }), errorcode::Overflow);
  EXPECT_EQ(testing::errorCodeOf([] { roundToInt16(std::numeric_limits<double>::quiet_NaN()); }), errorcode::Overflow);
}

TEST(Numbers, RemainderTakesTheSignOfTheDividend) {
  EXPECT_EQ(remainderOf(7, 2), 1);
  EXPECT_EQ(remainderOf(-7, 2), -1);
  EXPECT_EQ(remainderOf(-8, 2), 0);
  EXPECT_EQ(remainderOf(7, -2), 1);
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
