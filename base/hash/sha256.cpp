/*
 * Wraps an OpenSSL digest context in an incremental hasher, which the one-call helpers for memory
 * and for files both use. The constructor prepares the context, update() may run many times and
 * finishHex() once; a flag turns later calls into logic errors.
 */
#include "base/hash/sha256.h"

#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "base/fs/fd.h"

namespace zyvocr::base::hash {

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  // If this throws, the context is still freed, because the owning member is already built.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

void Sha256::update(std::string_view bytes) {
  if (finished_) throw std::logic_error("SHA-256 updated after finishing");
  if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

std::string Sha256::finishHex() {
  if (finished_) throw std::logic_error("SHA-256 finished twice");
  // Set before the final call, so a failed finish also closes the object to further use.
  finished_ = true;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) {
    throw std::runtime_error("SHA-256 finish failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2u);
  // Only the reported length is written, not the whole buffer: 32 bytes become 64 digits.
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 0x0F]);
  }
  return text;
}

std::string sha256Hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

std::string sha256HexOfFile(const std::filesystem::path& path) {
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), path.string());
  Sha256 hasher;
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // A read interrupted by a signal has delivered nothing, so it is simply tried again.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), path.string());
    }
    if (n == 0) break;
    // A read may fill only part of the buffer; the bytes after n are left over from earlier reads.
    hasher.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  return hasher.finishHex();
}

}  // namespace zyvocr::base::hash
