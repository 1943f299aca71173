/*
 * Draws 16 bytes from the kernel, overwrites six bits to mark version and variant, and prints them
 * as hex.
 */
#include "base/uuid/uuid.h"

#include <cerrno>
#include <system_error>

#include <sys/random.h>

namespace zyvocr::base::uuid {

Bytes randomBytes() {
  Bytes bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // at the first unfilled byte.
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  // Only the marked bits change: 0xE7 becomes 0x47 here, and 0xFF becomes 0xBF below.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return bytes;
}

std::string format(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

std::string randomUUIDString() { return format(randomBytes()); }

}  // namespace zyvocr::base::uuid
