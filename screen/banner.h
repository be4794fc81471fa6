#pragma once
// The banner both programs open with (the converter closes with it too): the
// banner line, an empty line, the program's title line, an empty line, the
// banner line, each with its line end, in the text colour in force.

#include <string_view>

namespace tesselor {

class ScreenServices;

inline constexpr std::string_view kBannerLine =
    "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-  Plinkwex  -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

void printBanner(ScreenServices& screen, std::string_view titleLine);

}  // namespace tesselor
