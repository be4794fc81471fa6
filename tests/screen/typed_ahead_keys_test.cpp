/*
 * Checks how input bytes become single keys and whole lines, from a text held in memory and from a
 * pipe. Polls, waits and line reads all draw on one stream, so what one call takes is gone for the
 * next. At the end of the input a poll returns an empty string, while a wait or a line read raises
 * a numbered error. The last test sends a long random text through a pipe and compares the lines
 * with a split made while the text was built.
 */
#include "screen/typed_ahead_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/numbered_error.h"

namespace tesselor {
namespace {

// Gathers the typed characters over all calls and ignores edits, so a test compares `shown` with
// its lines joined together.
class NoEcho : public LineEcho {
 public:
  void typed(std::string_view characters) override { shown += characters; }
  void edited(std::string_view, std::size_t) override {}
  void refresh() override {}
  std::string shown;
};

// Stops at the first empty string, which means no key. A zero byte is a key of length one and does
// not stop the loop.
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
  // Only a 13 followed by a 10 is joined. In "\r\r\n\n" the first 13 is one Enter, the pair is the
  // second and the last 10 the third. The zero byte case gives its length because a plain literal
  // would end at the zero.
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
  // The 10 after "no" ends that line, so the 13 and 10 that follow make an empty line. The last
  // line ends with the text and keeps its spaces.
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
  // The write end is closed before the first read, so the final wait meets the end of the input
  // instead of blocking.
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

TEST(TypedAheadKeys, LinesArriveWholeHoweverTheReadsCutThem) {
  // Lines of every length up to well past the kept 255 bytes, with every kind
  // of line end, written through a pipe in pieces that cut lines, line ends
  // and the reader's own blocks anywhere; the expected lines come from a
  // plain split of the text.
  std::mt19937 random(16);
  // Both generators have fixed seeds, so every run tests the same text and the same cuts.
  std::string text;
  std::vector<std::string> expected;
  const char* const ends[] = {"\n", "\r", "\r\n"};
  while (text.size() < 300000) {
    const std::size_t length = random() % 4 == 0 ? random() % 700 : random() % 8;
    std::string line;
    // The characters run from 33 to 122, so no line holds a 13 or 10 of its own.
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('!' + random() % 90);
    // An empty line after a lone 13 ends with 13 too: its 10 would join the 13.
    const char* end = ends[random() % 3];
    if (line.empty() && !text.empty() && text.back() == '\r') end = "\r";
    text += line;
    text += end;
    // A line of 600 characters is expected as its first 255; the rest is dropped and does not
    // spill into the next line.
    expected.push_back(line.substr(0, 255));
  }
  text += "last";
  expected.emplace_back("last");

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The text is larger than a pipe's usual buffer, so writing it all before reading would block;
  // hence a thread of its own.
  std::thread writer([&] {
    std::mt19937 pieces(61);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + pieces() % 5000, text.size() - at);
      ASSERT_EQ(write(pipeEnds[1], text.data() + at, piece), static_cast<ssize_t>(piece));
      at += piece;
    }
    close(pipeEnds[1]);
  });
  TypedAheadKeys keys(pipeEnds[0]);
  NoEcho echo;
  std::vector<std::string> lines;
  std::string echoed;
  // The error at the end of the input is the only way out of this loop, after "last" has been
  // read.
  try {
    while (true) lines.push_back(keys.readLine(echo));
  } catch (const NumberedError& error) {
    EXPECT_EQ(error.code(), errorcode::InputPastEndOfFile);
  }
  // The read end stays open until the writer is done, since writing to a pipe without a reader
  // fails.
  writer.join();
  close(pipeEnds[0]);
  EXPECT_EQ(lines, expected);
  for (const std::string& line : expected) echoed += line;
  // Characters beyond the 255 kept are not echoed either.
  EXPECT_EQ(echo.shown, echoed);
}

}  // namespace
}  // namespace tesselor
