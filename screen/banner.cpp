/*
 * Prints through the screen one line per call; an empty view yields just a line end.
 */
#include "screen/banner.h"

#include "screen/screen_services.h"

namespace tesselor {

void printBanner(ScreenServices& screen, std::string_view titleLine) {
  for (const std::string_view line : {kBannerLine, std::string_view(), titleLine, std::string_view(), kBannerLine}) {
    screen.printText(line, LineEnd::Yes);
  }
}

}  // namespace tesselor
