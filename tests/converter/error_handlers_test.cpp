#include "converter/error_handlers.h"

#include <gtest/gtest.h>

#include "converter/options.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

struct Console {
  explicit Console(Adapter adapter = Adapter::Vga) : screen(presenter, keys, adapter) {}
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen;
};

TEST(ErrorHandlers, NoHandlerIsInForceBeforeTheFirstGraphicsSwitch) {
  Console console;
  ErrorHandlers handlers(console.screen);
  EXPECT_EQ(handlers.state(), HandlerState::None);
  handlers.switchGraphicsMode(13);
  EXPECT_EQ(handlers.state(), HandlerState::General);
  EXPECT_EQ(console.screen.mode().number, 13);
}

TEST(ErrorHandlers, AModeTheAdapterLacksGivesTheVgaMessageAndEndsWithoutSwitchingBack) {
  Console console(Adapter::TextOnly);
  console.screen.setTextColour(8);
  ErrorHandlers handlers(console.screen);
  EXPECT_THROW(handlers.switchGraphicsMode(12), ProgramEnd);
  EXPECT_EQ(console.presenter.transcript, "Sorry, this program requires a VGA graphics adapter.\n");
  EXPECT_EQ(console.presenter.events.front(), "colour 8");  // the colour in force
  EXPECT_EQ(handlers.state(), HandlerState::DisplayMode);
}

TEST(ErrorHandlers, TheGeneralHandlerSaysDiskFullForCode61AndNothingMore) {
  Console console;
  ErrorHandlers handlers(console.screen);
  handlers.switchGraphicsMode(12);
  handlers.handleGeneral(NumberedError(errorcode::DiskFull));
  EXPECT_EQ(console.presenter.transcript, "Disk Full\n");
  EXPECT_EQ(console.screen.mode().number, 0);
  EXPECT_EQ(console.screen.textColour(), 7);
  const std::vector<std::string> modes{"mode 12", "mode 2", "mode 0"};
  std::vector<std::string> seen;
  for (const std::string& event : console.presenter.events) {
    if (event.starts_with("mode")) seen.push_back(event);
  }
  EXPECT_EQ(seen, modes);
}

TEST(ErrorHandlers, TheGeneralHandlerGivesOopsAndTheCodeForAnyOtherError) {
  Console console;
  ErrorHandlers handlers(console.screen);
  handlers.switchGraphicsMode(13);
  handlers.handleGeneral(NumberedError(errorcode::SubscriptOutOfRange));
  EXPECT_EQ(console.presenter.transcript,
            "OOPS! Looks like something went wrong. Please try again.\n"
            "Error code: 9 \n");
}

TEST(OptionError, PrintsTheMessageInLightRedThenTheUsageInDarkGrey) {
  Console console;
  EXPECT_THROW(optionError(console.screen), ProgramEnd);
  const auto& events = console.presenter.events;
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0], "colour 12");
  EXPECT_EQ(events[1], "text There was an error in your command line option list.");
  EXPECT_EQ(events[2], "line");
  EXPECT_EQ(events[3], "line");  // the usage text's first, empty line
  EXPECT_EQ(events[4], "colour 8");
  EXPECT_EQ(events[5], "text Usage: TESSELOR filname [options]");
  EXPECT_EQ(std::count(events.begin(), events.end(), "colour 8"), 1);
  EXPECT_TRUE(console.presenter.transcript.starts_with(
      "There was an error in your command line option list.\n\nUsage: TESSELOR filname [options]\n"));
}

}  // namespace
}  // namespace tesselor
