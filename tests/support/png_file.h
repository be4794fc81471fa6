#pragma once
// PNG files read back by libpng, for tests of what the programs wrote.

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tesselor::testing {

struct PngPicture {
  int width = 0, height = 0;  // 0 x 0 when libpng cannot read the file
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// The file's pixels as 8-bit RGB.
PngPicture readPng(const std::filesystem::path& path);

// A 6-bit VGA component widened to 8 bits as the digital-to-analogue
// converter shows it, its top bits repeated below (63 gives 255, 32 gives 130).
constexpr int widenSixBits(int six) { return six * 4 + six / 16; }

}  // namespace tesselor::testing
