// Key sources that look at their descriptor only on some polls tell how many
// of the next polls are certain to find nothing, and let them be counted as
// made without being made.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "screen/display_extras.h"
#include "screen/screen_services.h"
#include "screen/terminal/terminal_keys.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// A pipe whose read end feeds a key source.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() {
    if (::pipe(ends) != 0) ADD_FAILURE() << "no pipe";
  }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void write(const char* bytes, std::size_t count) {
    if (::write(ends[1], bytes, count) != static_cast<ssize_t>(count)) ADD_FAILURE() << "short write";
  }
};

// Long enough for a source to look at its descriptor again.
void waitPastTheLookInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

struct SourceKind {
  const char* name;
  std::function<std::unique_ptr<KeySource>(int fd)> make;
};

class LookingSource : public ::testing::TestWithParam<SourceKind> {};

INSTANTIATE_TEST_SUITE_P(QuietPolls, LookingSource,
                         ::testing::Values(SourceKind{"TypedAheadKeys",
                                                      [](int fd) -> std::unique_ptr<KeySource> {
                                                        return std::make_unique<TypedAheadKeys>(fd);
                                                      }},
                                           // On a descriptor that is no terminal it reads without
                                           // changing any terminal state.
                                           SourceKind{"TerminalKeys",
                                                      [](int fd) -> std::unique_ptr<KeySource> {
                                                        return std::make_unique<TerminalKeys>(fd);
                                                      }}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_P(LookingSource, PollsBetweenTwoLooksAreQuietEvenWhenAKeyHasBeenTyped) {
  Pipe pipe;
  std::unique_ptr<KeySource> keys = GetParam().make(pipe.ends[0]);
  EXPECT_EQ(keys->quietPolls(), 0u);  // the first poll looks
  EXPECT_EQ(keys->pollKey(), "");
  EXPECT_EQ(keys->quietPolls(), 255u);
  pipe.write("k", 1);
  waitPastTheLookInterval();
  // The key waits in the pipe, but the source does not look before its
  // 257th poll.
  for (int poll = 2; poll <= 256; ++poll) {
    EXPECT_EQ(keys->quietPolls(), static_cast<std::uint64_t>(257 - poll));
    EXPECT_EQ(keys->pollKey(), "") << "poll " << poll;
  }
  EXPECT_EQ(keys->quietPolls(), 0u);
  EXPECT_EQ(keys->pollKey(), "k");
}

TEST_P(LookingSource, SkippedQuietPollsCountAsMade) {
  Pipe pipe;
  std::unique_ptr<KeySource> keys = GetParam().make(pipe.ends[0]);
  EXPECT_EQ(keys->pollKey(), "");
  pipe.write("k", 1);
  waitPastTheLookInterval();
  keys->skipQuietPolls(100);
  EXPECT_EQ(keys->quietPolls(), 155u);
  EXPECT_EQ(keys->pollKey(), "");
  keys->skipQuietPolls(154);
  EXPECT_EQ(keys->quietPolls(), 0u);
  EXPECT_EQ(keys->pollKey(), "k");  // the 257th poll, as when every poll is made
}

TEST_P(LookingSource, AKeyAlreadyTakenInLeavesNoQuietPoll) {
  Pipe pipe;
  std::unique_ptr<KeySource> keys = GetParam().make(pipe.ends[0]);
  pipe.write("ab", 2);
  EXPECT_EQ(keys->pollKey(), "a");
  EXPECT_EQ(keys->quietPolls(), 0u);
  EXPECT_EQ(keys->pollKey(), "b");
}

TEST(QuietPolls, TypedAheadKeysWaitingLeaveNoQuietPollAndUsedUpOnesLeaveOnlyQuietOnes) {
  TypedAheadKeys keys = TypedAheadKeys::fromText("a");
  EXPECT_EQ(keys.quietPolls(), 0u);
  EXPECT_EQ(keys.pollKey(), "a");
  EXPECT_FALSE(keys.keyCanCome());
  EXPECT_EQ(keys.quietPolls(), UINT64_MAX);
  keys.skipQuietPolls(1000);
  EXPECT_EQ(keys.pollKey(), "");
}

TEST(QuietPolls, KeySourcesThatKnowNothingHaveNoQuietPolls) {
  class Plain : public KeySource {
   public:
    std::string pollKey() override { return ""; }
    void waitForKey() override {}
    std::string readLine(LineEcho&) override { return ""; }
  } plain;
  EXPECT_EQ(plain.quietPolls(), 0u);
}

// Counts the presenter's calls for changed content.
class ChangeCountingPresenter : public testing::RecordingPresenter {
 public:
  int changes = 0;
  void contentChanged(const ScreenServices&) override { ++changes; }
};

TEST(QuietPolls, TheDisplayExtrasPassThemOnAndTellThePresenterWhenPixelsChanged) {
  Pipe pipe;
  TypedAheadKeys keys(pipe.ends[0]);
  ChangeCountingPresenter presenter;
  ScreenServices screen(presenter, keys);
  DisplayExtras extras(screen);
  screen.setDisplayMode(13);
  EXPECT_EQ(screen.pollKey(), "");
  EXPECT_EQ(extras.quietPolls(), 255u);
  const int before = presenter.changes;
  extras.skipQuietPolls(5);  // no pixel changed: nothing to tell
  EXPECT_EQ(presenter.changes, before);
  screen.setPixel(3, 4, 9);
  extras.skipQuietPolls(10);  // a picture drawn during a long decode still reaches the presenter
  EXPECT_EQ(presenter.changes, before + 1);
  EXPECT_EQ(extras.quietPolls(), 240u);
}

}  // namespace
}  // namespace tesselor
