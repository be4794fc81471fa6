#pragma once
// How long a typed line may be: DOS line input keeps at most 255 characters
// of a line; the rest of it, up to the line end, is dropped. Both key sources
// keep to it, so a line costs bounded memory whatever the input.

#include <cstddef>

namespace tesselor {

inline constexpr std::size_t kLongestInputLine = 255;

}  // namespace tesselor
