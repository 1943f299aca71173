// SipHash with 64-bit output over bytes that arrive in pieces: a keyed hash for hash tables and
// duplicate detection, not for security. The result depends only on the concatenated bytes, not
// on how they were split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zyvocr::base::hash {

class SipHash {
 public:
  // `compressionRounds` per 8-byte block and `finalizationRounds` at the end: 1 and 3 for
  // SipHash-1-3, 2 and 4 for SipHash-2-4.
  SipHash(std::uint64_t key0, std::uint64_t key1, int compressionRounds, int finalizationRounds);

  void update(std::span<const std::uint8_t> bytes);
  // Feeds a 64-bit integer as its 8 little-endian bytes.
  void update_u64(std::uint64_t value);
  // The digest of everything fed so far; feeding may not continue afterwards.
  std::uint64_t finish();

 private:
  void compress(std::uint64_t block);
  void round();

  std::uint64_t v0_, v1_, v2_, v3_;
  int compressionRounds_, finalizationRounds_;
  std::uint64_t tail_ = 0;     // bytes not yet forming a block, little-endian
  std::size_t tailBytes_ = 0;  // how many of them
  std::uint64_t length_ = 0;   // bytes fed in all
};

// SipHash-1-3 of one byte string.
std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::span<const std::uint8_t> bytes);

}  // namespace zyvocr::base::hash
