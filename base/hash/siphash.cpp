/*
 * Keeps four keyed state words and mixes the input into them 8 bytes at a time. Bytes gather in a
 * tail until a block is full, which makes the result independent of how the input was split;
 * finish() then mixes in the remainder and the length.
 */
#include "base/hash/siphash.h"

#include <bit>

namespace zyvocr::base::hash {

SipHash::SipHash(std::uint64_t key0, std::uint64_t key1, int compressionRounds, int finalizationRounds)
    : v0_(key0 ^ 0x736f6d6570736575ULL),
      v1_(key1 ^ 0x646f72616e646f6dULL),
      v2_(key0 ^ 0x6c7967656e657261ULL),
      v3_(key1 ^ 0x7465646279746573ULL),
      compressionRounds_(compressionRounds),
      finalizationRounds_(finalizationRounds) {}

void SipHash::round() {
  v0_ += v1_;
  v1_ = std::rotl(v1_, 13);
  v1_ ^= v0_;
  v0_ = std::rotl(v0_, 32);
  v2_ += v3_;
  v3_ = std::rotl(v3_, 16);
  v3_ ^= v2_;
  v0_ += v3_;
  v3_ = std::rotl(v3_, 21);
  v3_ ^= v0_;
  v2_ += v1_;
  v1_ = std::rotl(v1_, 17);
  v1_ ^= v2_;
  v2_ = std::rotl(v2_, 32);
}

void SipHash::compress(std::uint64_t block) {
  v3_ ^= block;
  for (int i = 0; i < compressionRounds_; ++i) round();
  v0_ ^= block;
}

void SipHash::update(std::span<const std::uint8_t> bytes) {
  length_ += bytes.size();
  for (const std::uint8_t byte : bytes) {
    // Widened before the shift, since an int cannot be shifted by up to 56 bits.
    tail_ |= static_cast<std::uint64_t>(byte) << (8 * tailBytes_);
    if (++tailBytes_ == 8) {
      compress(tail_);
      tail_ = 0;
      tailBytes_ = 0;
    }
  }
}

void SipHash::update_u64(std::uint64_t value) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  update(bytes);
}

std::uint64_t SipHash::finish() {
  // At most 7 bytes are waiting, so the top byte is free for the length modulo 256. For 15 bytes,
  // 7 remain and the top byte is 0x0F.
  compress(tail_ | (length_ << 56));
  v2_ ^= 0xFF;
  for (int i = 0; i < finalizationRounds_; ++i) round();
  return v0_ ^ v1_ ^ v2_ ^ v3_;
}

std::uint64_t siphash13(std::uint64_t key0, std::uint64_t key1, std::span<const std::uint8_t> bytes) {
  SipHash hash(key0, key1, 1, 3);
  hash.update(bytes);
  return hash.finish();
}

}  // namespace zyvocr::base::hash
