#include "base/hash/siphash.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zyvocr::base::hash {
namespace {

constexpr std::uint64_t kKey0 = 0x0706050403020100ULL;  // key bytes 00 01 ... 0f
constexpr std::uint64_t kKey1 = 0x0F0E0D0C0B0A0908ULL;

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

std::uint64_t digest(int c, int d, const std::vector<std::uint8_t>& bytes) {
  SipHash hash(kKey0, kKey1, c, d);
  hash.update(bytes);
  return hash.finish();
}

// Published vectors, key 00..0f: SipHash-2-4 of the empty message and of 00..0e, SipHash-1-3 of
// the empty message.
TEST(SipHash, MatchesReferenceVectors) {
  EXPECT_EQ(digest(2, 4, counting(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(digest(2, 4, counting(15)), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(digest(1, 3, counting(0)), 0xabac0158050fc4dcULL);
}

// Duplicate keys are computed over a length prefix and the data fed separately: the split must
// not change the digest.
TEST(SipHash, PiecesGiveTheDigestOfTheWhole) {
  const std::vector<std::uint8_t> bytes = counting(37);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SipHash hash(0, 0, 1, 3);
    hash.update(std::span(bytes).first(cut));
    hash.update(std::span(bytes).subspan(cut));
    EXPECT_EQ(hash.finish(), siphash13(0, 0, bytes)) << cut;
  }
  SipHash prefixed(0, 0, 1, 3);
  prefixed.update_u64(0x0706050403020100ULL);
  prefixed.update(std::span(bytes).subspan(8));
  EXPECT_EQ(prefixed.finish(), siphash13(0, 0, bytes));
}

}  // namespace
}  // namespace zyvocr::base::hash
