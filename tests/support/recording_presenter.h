#pragma once
// A presenter that records what the user would see: the transcript text, and
// an event log with colour changes, clears, bells and mode switches.

#include <cstdint>
#include <string>
#include <vector>

#include "screen/presenter.h"
#include "screen/screen_services.h"

namespace tesselor::testing {

class RecordingPresenter : public Presenter {
 public:
  // The plain transcript (code page 437 bytes as printed, "\n" line ends).
  std::string transcript;
  // One entry per event: "colour 12", "text ...", "line", "clear",
  // "mode 13", "bell".
  std::vector<std::string> events;
  int bells = 0;

  void textPrinted(const ScreenServices& screen, std::string_view text) override {
    const std::string colour = "colour " + std::to_string(screen.textColour());
    if (colour != lastColour_) {
      events.push_back(colour);
      lastColour_ = colour;
    }
    transcript += text;
    events.push_back("text " + std::string(text));
  }
  void lineEnded(const ScreenServices&) override {
    transcript += '\n';
    events.push_back("line");
  }
  void lineEdited(const ScreenServices&, const LineEdit& edit) override {
    events.push_back("edit " + std::string(edit.text) + " at " + std::to_string(edit.cursor));
  }
  void screenCleared(const ScreenServices&) override { events.push_back("clear"); }
  void modeChanged(const ScreenServices& screen) override {
    events.push_back("mode " + std::to_string(screen.mode().number));
  }
  void bell() override {
    ++bells;
    events.push_back("bell");
  }
  void contentChanged(const ScreenServices&) override {}
  // The pixels as the last flush in a graphics mode found them: the picture
  // as decoded, before the scan and the closing sequence.
  void flush(const ScreenServices& screen) override {
    if (screen.mode().graphics) graphicsPixels.assign(screen.pixels().begin(), screen.pixels().end());
  }
  std::vector<std::uint8_t> graphicsPixels;

 private:
  std::string lastColour_;
};

}  // namespace tesselor::testing
