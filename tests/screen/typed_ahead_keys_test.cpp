#include "screen/typed_ahead_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "platform/numbered_error.h"

namespace tesselor {
namespace {

class NoEcho : public LineEcho {
 public:
  void typed(char c) override { shown += c; }
  void edited(std::string_view, std::size_t) override {}
  void refresh() override {}
  std::string shown;
};

std::vector<std::string> pollAll(TypedAheadKeys& keys) {
  std::vector<std::string> taken;
  for (std::string key = keys.pollKey(); !key.empty(); key = keys.pollKey()) taken.push_back(key);
  return taken;
}

TEST(TypedAheadKeys, EachByteIsOneKeyAndEveryLineEndIsOneEnter) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases{
      {"<>", {"<", ">"}},
      {"\r", {"\r"}},
      {"\n", {"\r"}},
      {"\r\n", {"\r"}},
      {"\n\r", {"\r", "\r"}},
      {"\r\r\n\n", {"\r", "\r", "\r"}},
      {std::string("\0K", 2), {std::string(1, '\0'), "K"}},
  };
  for (const Case& c : cases) {
    TypedAheadKeys keys = TypedAheadKeys::fromText(c.bytes);
    EXPECT_EQ(pollAll(keys), c.keys);
  }
}

TEST(TypedAheadKeys, LinesEndAtAnyLineEndAndTheLastNeedsNone) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("Y\r\nno\n\r\n  x ");
  NoEcho echo;
  EXPECT_EQ(keys.readLine(echo), "Y");
  EXPECT_EQ(keys.readLine(echo), "no");
  EXPECT_EQ(keys.readLine(echo), "");
  EXPECT_EQ(keys.readLine(echo), "  x ");
  EXPECT_EQ(echo.shown, "Yno  x ");
}

TEST(TypedAheadKeys, ReadsThatWouldWaitForEverRaiseInputPastEndOfFile) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("a\r\n");
  NoEcho echo;
  EXPECT_EQ(keys.readLine(echo), "a");
  try {
    keys.readLine(echo);
    FAIL() << "no error";
  } catch (const NumberedError& error) {
    EXPECT_EQ(error.code(), errorcode::InputPastEndOfFile);
  }
  EXPECT_EQ(keys.pollKey(), "");  // a poll finds no key and raises nothing
  EXPECT_THROW(keys.waitForKey(), NumberedError);
}

TEST(TypedAheadKeys, LinesAndKeysShareOneStreamInOrder) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("y\r\n<\r");
  NoEcho echo;
  EXPECT_EQ(keys.readLine(echo), "y");
  EXPECT_EQ(keys.pollKey(), "<");  // the 10 after the line's 13 belongs to that line
  EXPECT_EQ(keys.pollKey(), "\r");
  EXPECT_EQ(keys.pollKey(), "");
}

TEST(TypedAheadKeys, KeysFromADescriptorArriveAsTheyAreWritten) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  TypedAheadKeys keys(pipeEnds[0]);
  ASSERT_EQ(write(pipeEnds[1], "ab\n", 3), 3);
  close(pipeEnds[1]);
  keys.waitForKey();
  EXPECT_EQ(keys.pollKey(), "a");
  NoEcho echo;
  EXPECT_EQ(keys.readLine(echo), "b");
  EXPECT_THROW(keys.waitForKey(), NumberedError);
  close(pipeEnds[0]);
}

}  // namespace
}  // namespace tesselor
