#pragma once
// Whether two paths name one directory on the disk, however they are spelled
// ("", "." and "./sub/.." all the current one; a link to it, the same).

#include <string_view>

namespace tesselor {

// False when either is no directory that can be looked at.
bool sameDirectory(std::string_view first, std::string_view second);

}  // namespace tesselor
