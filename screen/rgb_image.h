#pragma once
// A plain picture of 8-bit red, green and blue samples, row by row: what the
// renderers and the PNG writer take.

#include <cstdint>
#include <vector>

namespace tesselor {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> samples;  // width x height x 3, row-major

  RgbImage() = default;
  RgbImage(int w, int h)
      : width(w), height(h), samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0) {}
  std::uint8_t* at(int x, int y) { return samples.data() + offsetOf(x, y); }
  const std::uint8_t* at(int x, int y) const { return samples.data() + offsetOf(x, y); }
  void set(int x, int y, std::uint32_t rgb) {
    std::uint8_t* p = at(x, y);
    p[0] = static_cast<std::uint8_t>(rgb >> 16);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb);
  }

 private:
  std::size_t offsetOf(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  }
};

// 0xRRGGBB from 8-bit components.
constexpr std::uint32_t packRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

}  // namespace tesselor
