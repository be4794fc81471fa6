#pragma once
// ReplacingFile: writes a whole file under a temporary name in the target's
// directory and renames it into place, so the target is either the old
// file or the complete new one, never a part, and a failure leaves no file.

#include <cstdint>
#include <string>
#include <vector>

namespace tesselor::prepare {

// Throws PrepareError naming `path` with the system's reason (no such
// directory, permission denied, disk full, ...), after removing the
// temporary file.
void replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace tesselor::prepare
