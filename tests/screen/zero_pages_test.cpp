/*
 * Checks blocks of bytes that start at zero, can be written and can be moved, with optional
 * writable room before and after them. The size, the iterators and bytes() cover only the block
 * itself, so the room is reached by pointer arithmetic from data() and end(). A move passes on the
 * block with its room and leaves the source with size 0.
 */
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
    // In a block of one byte both writes hit the same place, so the later 9 stands.
    EXPECT_EQ(pages[0], size == 1 ? 9 : 7) << size;
    EXPECT_EQ(pages.bytes()[size - 1], 9) << size;
  }
}

TEST(ZeroPages, EveryNewBlockStartsAtZeroEvenAfterAnEarlierOneWasWritten) {
  for (int round = 0; round < 3; ++round) {
    ZeroPages pages(128000);
    EXPECT_TRUE(allZero(pages)) << round;
    // Leaves the block full of non-zero bytes, so memory handed on uncleared to the next round
    // would fail its zero check.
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
  // The target already holds ten bytes of its own, so this covers replacing a block, not just
  // filling an empty object.
  third = std::move(second);
  EXPECT_EQ(second.size(), 0u);
  ASSERT_EQ(third.size(), 64000u);
  EXPECT_EQ(third[100], 42);
}

TEST(ZeroPages, TheRoomAroundABlockIsZeroWritableAndNoPartOfIt) {
  struct Case {
    std::size_t size, before, after;
  };
  // The sizes put the room below, at and just over one page of 4096 bytes. With no room before,
  // `first` equals data() and its checks run over an empty range.
  for (const Case c : {Case{1, 1, 1}, Case{64000, 512, 8192}, Case{307200, 4096, 4097}, Case{4096, 0, 4096}}) {
    ZeroPages pages(c.size, c.before, c.after);
    ASSERT_EQ(pages.size(), c.size);
    ASSERT_EQ(pages.end() - pages.begin(), static_cast<std::ptrdiff_t>(c.size));
    EXPECT_TRUE(allZero(pages)) << c.size;
    std::uint8_t* const first = pages.data() - c.before;
    std::uint8_t* const last = pages.end() + c.after;
    EXPECT_TRUE(std::all_of(first, pages.data(), [](std::uint8_t b) { return b == 0; })) << c.size;
    EXPECT_TRUE(std::all_of(pages.end(), last, [](std::uint8_t b) { return b == 0; })) << c.size;
    std::fill(first, pages.data(), std::uint8_t{0x5A});
    std::fill(pages.end(), last, std::uint8_t{0xA5});
    // The room now holds 0x5A and 0xA5 right up to both edges, so a block that overlapped it would
    // no longer read as zeros.
    EXPECT_TRUE(allZero(pages)) << c.size;
  }
  // A moved block keeps its room, and gives it back once (no double unmapping).
  ZeroPages moved(1000, 300, 300);
  moved.data()[-300] = 1;
  ZeroPages taken(std::move(moved));
  EXPECT_EQ(taken.data()[-300], 1);
  // Drops the block that came from `moved` and takes a new one, whose own room must read as zero
  // again.
  taken = ZeroPages(10, 10, 10);
  EXPECT_EQ(taken.data()[-10], 0);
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
