/*
 * Drives the error handlers on a recording console and compares the handler state, the text
 * printed and the order of screen events with fixed expectations. The failure line functions are
 * then called with hand-made errors, so each wording is tied to the code and detail that give it.
 * The last test sends a whole conversion through in-memory files whose writes fail after a set
 * number of bytes, which joins the two: the general message goes to the screen and the failure
 * line to the run's warnings.
 */
#include "converter/error_handlers.h"

#include <gtest/gtest.h>

#include "converter/options.h"
#include "converter/program_flow.h"
#include "converter/run_warnings.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/converter_harness.h"
#include "support/gif_fixtures.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

// The presenter and keys are declared before the screen because members are built in declaration
// order and the screen's constructor takes both.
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
  // The throw leaves the state at DisplayMode; General is reached only when the switch succeeds,
  // as in the test above.
  EXPECT_THROW(handlers.switchGraphicsMode(12), ProgramEnd);
  EXPECT_EQ(console.presenter.transcript, "Sorry, this program requires a VGA graphics adapter.\n");
  EXPECT_EQ(console.presenter.events.front(), "colour 8");  // the colour in force
  EXPECT_EQ(handlers.state(), HandlerState::DisplayMode);
}

TEST(ErrorHandlers, TheGeneralHandlerSaysDiskFullForCode61AndNothingMore) {
  Console console;
  ErrorHandlers handlers(console.screen);
  handlers.switchGraphicsMode(12);
  // Unlike the failed mode switch, this call returns to its caller, so ending the run is left to
  // the code around it.
  handlers.handleGeneral(NumberedError(errorcode::DiskFull));
  EXPECT_EQ(console.presenter.transcript, "Disk Full\n");
  EXPECT_EQ(console.screen.mode().number, 0);
  EXPECT_EQ(console.screen.textColour(), 7);
  // Mode 12 is the test's own switch; the handler then passes through mode 2 before mode 0.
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
  // The blank between the number and the line end is part of the expected output.
  EXPECT_EQ(console.presenter.transcript,
            "OOPS! Looks like something went wrong. Please try again.\n"
            "Error code: 9 \n");
}

TEST(OptionError, PrintsTheMessageInLightRedThenTheUsageInDarkGrey) {
  Console console;
  // Caught by hand so that the status and reason carried by the exception can be read.
  try {
    optionError(console.screen, "why");
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.why, "why");  // said on standard error at the run's end
  }
  const auto& events = console.presenter.events;
  // Stops the test here when events are missing, since indices 0 to 5 are read next.
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0], "colour 12");
  EXPECT_EQ(events[1], "text There was an error in your command line option list.");
  EXPECT_EQ(events[2], "line");
  EXPECT_EQ(events[3], "line");  // the usage text's first, empty line
  EXPECT_EQ(events[4], "colour 8");
  EXPECT_EQ(events[5], "text Usage: TESSELOR filname [options]");
  // The colour is set once for the whole usage text, not again for each line.
  EXPECT_EQ(std::count(events.begin(), events.end(), "colour 8"), 1);
  EXPECT_TRUE(console.presenter.transcript.starts_with(
      "There was an error in your command line option list.\n\nUsage: TESSELOR filname [options]\n"));
}

// The line after an ending whose message does not say what failed.
TEST(FailureLine, IsTheErrorsOwnDetailElseItsCodeAndWhatTheRunWasDoing) {
  // A detail replaces the whole line: neither the code nor the activity passed in appears.
  EXPECT_EQ(failureLine(NumberedError(errorcode::PermissionDenied, "PIC.ico: permission denied"), "writing"),
            "PIC.ico: permission denied");
  EXPECT_EQ(failureLine(NumberedError(errorcode::SubscriptOutOfRange), "decoding PIC.GIF"),
            "error 9 (Subscript out of range) while decoding PIC.GIF");
  EXPECT_EQ(coordinateFileFailure(NumberedError(errorcode::FileNotFound), "cordinat.TSF"),
            "cordinat.TSF: no such file (tscor writes it)");
  EXPECT_EQ(coordinateFileFailure(NumberedError(errorcode::InputPastEndOfFile), "cordinat.tsf"),
            "cordinat.tsf: it ends before its fourth co-ordinate");
  EXPECT_EQ(coordinateFileFailure(NumberedError(errorcode::Overflow), "cordinat.TSF"),
            "cordinat.TSF: a co-ordinate is outside -32768 to 32767");
  // A code with no wording of its own falls back to number and name after the file name.
  EXPECT_EQ(coordinateFileFailure(NumberedError(errorcode::DeviceIoError), "cordinat.TSF"),
            "cordinat.TSF: error 57 (Device I/O error)");
  // The file layer's detail names the file as found; only a missing one
  // gets the program that makes it.
  EXPECT_EQ(coordinateFileFailure(NumberedError(errorcode::FileNotFound, "cordinat.TSF: no such file"), "cordinat.TSF"),
            "cordinat.TSF: no such file (tscor writes it)");
  // The error code is the same as in the case before, so the detail decides whether the hint is
  // added. The upper-case name shows that the detail's spelling wins over the name passed in.
  EXPECT_EQ(
      coordinateFileFailure(NumberedError(errorcode::FileNotFound, "CORDINAT.TSF: not a regular file"), "cordinat.TSF"),
      "CORDINAT.TSF: not a regular file");
}

// Through a whole run: a write that fails (error 57) names the file being
// written, as the file layer's detail does. 320 x 200 in mode 13:
// 70 icons, PIC.ico of 54900 bytes, PI1.ico of 900 + 10 x 900, then PIC.TIX.
TEST(FailureLine, NamesTheFileTheRunWasWriting) {
  struct Case {
    // Bytes accepted over all files of the run together before a write fails.
    std::uint64_t bytes;
    const char* line;
  };
  // 60000 is 5100 bytes past the end of PIC.ico, so inside PI1.ico; 54900 + 9900 + 10 is ten bytes
  // into PIC.TIX; 100 falls within the first 900 bytes of PIC.ico.
  for (const Case& c : {Case{60000, "tesselor: PI1.ico: Device I/O error"},
                        Case{54900 + 9900 + 10, "tesselor: PIC.TIX: Device I/O error"},
                        Case{100, "tesselor: PIC.ico: Device I/O error"}}) {
    // Built anew for each case, so that the byte count, files and transcript start empty.
    testing::ConverterHarness harness;
    harness.files.addFile("PIC.GIF", testing::encodeWithGiflib(testing::flatPicture(320, 200, 2, 1)));
    harness.files.failWritesAfter(c.bytes, errorcode::DeviceIoError);
    RunWarnings warnings;
    EXPECT_EQ(runConverter("PIC 0G", harness.screen, harness.files, {}, &warnings), 1);
    // The screen text closes with the bare code; the file's name is looked for in the warnings.
    EXPECT_TRUE(harness.presenter.transcript.ends_with("Error code: 57 \n")) << harness.presenter.transcript;
    EXPECT_EQ(warnings.lines, std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace tesselor
