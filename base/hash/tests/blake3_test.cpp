/*
 * Checks the hash against two fixed digests and then against the b3sum program, run once for each
 * input length. The lengths sit around the block and chunk edges, where the splitting code changes
 * its path.
 */
#include "base/hash/blake3.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process/process.h"

namespace zyvocr::base::hash {
namespace {

// The period of 251 shares no factor with 64 or 1024, so neighbouring blocks and chunks differ and
// a swapped or repeated one would change the digest.
std::vector<std::uint8_t> pattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

TEST(Blake3, KnownDigests) {
  EXPECT_EQ(blake3Hex({}), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  const std::string abc = "abc";
  EXPECT_EQ(blake3Hex({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

// The lengths of the official test vectors: block and chunk edges, and trees of several levels.
TEST(Blake3, EqualsB3sumOnTheTestVectorInputs) {
  const auto b3sum = process::findProgram("b3sum");
  // Asserted, because the result is dereferenced in the loop.
  ASSERT_TRUE(b3sum) << "b3sum is installed by scripts/bootstrap";
  for (const std::size_t length : std::initializer_list<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 63, 64, 65, 127, 128, 129, 1023, 1024, 1025, 2048, 2049,
                                   3072, 3073, 4096, 4097, 5120, 5121, 6144, 6145, 7168, 7169, 8192, 8193, 16384,
                                   31744, 102400}) {
    const auto bytes = pattern(length);
    const auto result = process::executeAndWait({b3sum->string(), "--no-names"},
                                                std::string(bytes.begin(), bytes.end()));
    // 64 hex digits and a line end. Checked before the digits are cut out.
    ASSERT_EQ(result.stdoutBytes.size(), 65u) << length;
    EXPECT_EQ(blake3Hex(bytes), result.stdoutBytes.substr(0, 64)) << length;
  }
}

}  // namespace
}  // namespace zyvocr::base::hash
