// BLAKE3 digests (the standard unkeyed hash, 32 bytes) of bytes held in memory. Glyph outlines are
// looked up by this hash in the glyph-shape database.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zyvocr::base::hash {

using Blake3Digest = std::array<std::uint8_t, 32>;

Blake3Digest blake3(std::span<const std::uint8_t> bytes);

// The digest as 64 lower-case hex digits.
std::string blake3Hex(std::span<const std::uint8_t> bytes);

}  // namespace zyvocr::base::hash
