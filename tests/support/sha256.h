#pragma once
// SHA-256 of a byte string, as 64 lower-case hexadecimal digits: what
// `sha256sum` prints, so that a golden file's digests can be checked by hand.

#include <cstdint>
#include <span>
#include <string>

namespace tesselor::testing {

std::string sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace tesselor::testing
