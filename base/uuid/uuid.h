// Random version-4 UUIDs in the upper-case text form other programs and our records expect
// ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zyvocr::base::uuid {

using Bytes = std::array<std::uint8_t, 16>;

// 16 bytes from the kernel's random source with the version (4) and variant (10xx) bits set.
// Throws std::system_error when no randomness can be had.
Bytes randomBytes();

// Upper-case 8-4-4-4-12 text of the given bytes.
std::string format(const Bytes& bytes);

// A fresh random UUID as upper-case text.
std::string randomUUIDString();

}  // namespace zyvocr::base::uuid
