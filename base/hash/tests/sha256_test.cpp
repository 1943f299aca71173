/*
 * Checks SHA-256 against fixed digests, then checks that feeding in pieces and reading from a file
 * both agree with hashing the same bytes in one call.
 */
#include "base/hash/sha256.h"

#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/testdata.h"

namespace zyvocr::base::hash {
namespace {

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(sha256Hex(c.input), c.hex);
  }
}

TEST(Sha256, IncrementalEqualsWhole) {
  Sha256 pieces;
  pieces.update("a");
  // The explicit length keeps the NUL; built from the bare literal, the view would be empty.
  pieces.update(std::string_view("\0", 1));
  pieces.update("b");
  EXPECT_EQ(pieces.finishHex(), sha256Hex(std::string("a\0b", 3)));
  EXPECT_THROW(pieces.update("x"), std::logic_error);
}

TEST(Sha256, FileDigestMatchesBytesAcrossChunks) {
  zyvocr::testing::ScratchDir dir;
  // Larger than the 65536-byte read buffer, so the file takes at least four reads that return
  // data.
  std::string big(200000, 'x');
  // Every seventh byte varies, so a chunk that is lost, repeated or out of order would show.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 251);
  zyvocr::testing::writeFile(dir / "big.bin", big);
  EXPECT_EQ(sha256HexOfFile(dir / "big.bin"), sha256Hex(big));
  EXPECT_THROW(sha256HexOfFile(dir / "missing.bin"), std::system_error);
}

}  // namespace
}  // namespace zyvocr::base::hash
