#include "screen/zero_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tesselor {
namespace {

bool allZero(const ZeroPages& pages) {
  return std::all_of(pages.bytes().begin(), pages.bytes().end(), [](std::uint8_t b) { return b == 0; });
}

TEST(ZeroPages, ABlockReadsAsZerosAndKeepsWhatIsWritten) {
  // Sizes below, at and across page boundaries, and a screen's worth.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{307200}}) {
    ZeroPages pages(size);
    ASSERT_EQ(pages.size(), size);
    EXPECT_TRUE(allZero(pages)) << size;
    pages[0] = 7;
    pages[size - 1] = 9;
    EXPECT_EQ(pages[0], size == 1 ? 9 : 7) << size;
    EXPECT_EQ(pages.bytes()[size - 1], 9) << size;
  }
}

TEST(ZeroPages, EveryNewBlockStartsAtZeroEvenAfterAnEarlierOneWasWritten) {
  for (int round = 0; round < 3; ++round) {
    ZeroPages pages(128000);
    EXPECT_TRUE(allZero(pages)) << round;
    std::fill(pages.begin(), pages.end(), std::uint8_t{0xA5});
  }
}

TEST(ZeroPages, AMoveHandsTheBytesOverAndEmptiesTheSource) {
  ZeroPages first(64000);
  first[100] = 42;
  ZeroPages second(std::move(first));
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(first.data(), nullptr);
  ASSERT_EQ(second.size(), 64000u);
  EXPECT_EQ(second[100], 42);

  ZeroPages third(10);
  third = std::move(second);
  EXPECT_EQ(second.size(), 0u);
  ASSERT_EQ(third.size(), 64000u);
  EXPECT_EQ(third[100], 42);
}

TEST(ZeroPages, NoBytesTakeNoMemory) {
  ZeroPages none(0);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_TRUE(none.bytes().empty());
  ZeroPages empty;
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace
}  // namespace tesselor
