#pragma once
// A picture in the kitty graphics protocol, its pixels compressed with zlib
// (the protocol's o=z): flat colours, as icons and decoded pictures have
// them, take a small part of the raw pixels' bytes. zlib is loaded the first
// time (every system with libpng or libchafa has it); without it, nothing.

#include <string>

#include "screen/rgb_image.h"

namespace tesselor {

// The escapes that show `image` scaled into `columns` x `rows` cells from the
// cursor on (the terminal scales it; no reply asked for); empty when zlib
// cannot be loaded.
std::string kittyPicture(const RgbImage& image, int columns, int rows);

// The standard base64 form of `bytes` (with padding).
std::string base64(const unsigned char* bytes, std::size_t length);

}  // namespace tesselor
