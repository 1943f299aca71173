/*
 * Hashes a byte span by cutting it into 1024-byte chunks, compressing each chunk in 64-byte blocks
 * and joining the results in a binary tree. The recursion hands nodes up as an Output whose last
 * compression has not run yet, because only the caller knows whether a node is the root. A parent
 * asks its two children for chaining values, while the public function asks the top node for its
 * root words and writes them out as bytes.
 */
#include "base/hash/blake3.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace zyvocr::base::hash {

namespace {

constexpr std::size_t kBlockLength = 64;
constexpr std::size_t kChunkLength = 1024;

// Each flag is its own bit, so they combine: an input of one block is start, end and root at once,
// 1 | 2 | 8 = 11.
constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;

using Words8 = std::array<std::uint32_t, 8>;
using Words16 = std::array<std::uint32_t, 16>;

constexpr Words8 kIV = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::array<std::size_t, 16> kPermutation = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};

// Stirs two message words into four state words. The additions are unsigned and rely on wrapping
// modulo 2^32.
void mix(Words16& s, std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t x, std::uint32_t y) {
  s[a] = s[a] + s[b] + x;
  s[d] = std::rotr(s[d] ^ s[a], 16);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 12);
  s[a] = s[a] + s[b] + y;
  s[d] = std::rotr(s[d] ^ s[a], 8);
  s[c] = s[c] + s[d];
  s[b] = std::rotr(s[b] ^ s[c], 7);
}

// The compression function's 16 output words; the first 8 are the next chaining value.
Words16 compress(const Words8& cv, const Words16& block, std::uint64_t counter, std::uint32_t length, std::uint32_t flags) {
  Words16 s = {cv[0], cv[1], cv[2], cv[3], cv[4], cv[5], cv[6], cv[7], kIV[0], kIV[1], kIV[2], kIV[3],
               static_cast<std::uint32_t>(counter), static_cast<std::uint32_t>(counter >> 32), length, flags};
  Words16 m = block;
  for (int round = 0; round < 7; ++round) {
    // With the state seen as a 4x4 grid, the first four calls mix its columns and the next four
    // its diagonals. The diagonal calls read what the column calls wrote, so the two groups cannot
    // be swapped.
    mix(s, 0, 4, 8, 12, m[0], m[1]);
    mix(s, 1, 5, 9, 13, m[2], m[3]);
    mix(s, 2, 6, 10, 14, m[4], m[5]);
    mix(s, 3, 7, 11, 15, m[6], m[7]);
    mix(s, 0, 5, 10, 15, m[8], m[9]);
    mix(s, 1, 6, 11, 12, m[10], m[11]);
    mix(s, 2, 7, 8, 13, m[12], m[13]);
    mix(s, 3, 4, 9, 14, m[14], m[15]);
    // A second array is needed because permuting in place would read words already overwritten.
    // Word 0 of the next round is word 2 of this one.
    Words16 permuted{};
    for (std::size_t i = 0; i < 16; ++i) {
      permuted[i] = m[kPermutation[i]];
    }
    m = permuted;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // The first half must take in the second half before the next line changes it.
    s[i] ^= s[i + 8];
    s[i + 8] ^= cv[i];
  }
  return s;
}

// A block of up to 64 bytes as little-endian words, zero-padded.
Words16 block_words(std::span<const std::uint8_t> bytes) {
  // Padding hides how long the block was: the bytes 61 and 61 00 give the same words. The caller
  // therefore passes the true length to compress() separately.
  std::array<std::uint8_t, kBlockLength> padded{};
  std::copy(bytes.begin(), bytes.end(), padded.begin());
  Words16 words{};
  for (std::size_t i = 0; i < 16; ++i) {
    words[i] = static_cast<std::uint32_t>(padded[4 * i]) | static_cast<std::uint32_t>(padded[4 * i + 1]) << 8 |
               static_cast<std::uint32_t>(padded[4 * i + 2]) << 16 | static_cast<std::uint32_t>(padded[4 * i + 3]) << 24;
  }
  return words;
}

Words8 first8(const Words16& words) {
  Words8 out{};
  std::copy_n(words.begin(), 8, out.begin());
  return out;
}

// A node's last compression, kept open so that the root can add its flag.
struct Output {
  Words8 cv;
  Words16 block;
  std::uint64_t counter;
  std::uint32_t length;
  std::uint32_t flags;

  Words8 chaining_value() const { return first8(compress(cv, block, counter, length, flags)); }
  Words16 root_words() const { return compress(cv, block, 0, length, flags | kRoot); }
};

Output chunk_output(std::span<const std::uint8_t> chunk, std::uint64_t chunk_index) {
  Words8 cv = kIV;
  std::size_t at = 0;
  std::uint32_t flags = kChunkStart;
  // The comparison is strict so that the last block, even a full one, stays out of the loop and
  // can get the end flag. A 128-byte chunk compresses one block here and leaves 64 bytes; an empty
  // chunk leaves a block of length 0.
  while (chunk.size() - at > kBlockLength) {
    cv = first8(compress(cv, block_words(chunk.subspan(at, kBlockLength)), chunk_index, kBlockLength, flags));
    // Only the first block carries the start flag. A chunk of up to 64 bytes never gets here, so
    // its single block keeps it.
    flags = 0;
    at += kBlockLength;
  }
  const auto last = chunk.subspan(at);
  return {cv, block_words(last), chunk_index, static_cast<std::uint32_t>(last.size()), flags | kChunkEnd};
}

Output subtree_output(std::span<const std::uint8_t> bytes, std::uint64_t first_chunk) {
  if (bytes.size() <= kChunkLength) {
    return chunk_output(bytes, first_chunk);
  }
  // The left subtree takes the largest power-of-two number of whole chunks that leaves some input
  // to the right.
  const std::size_t chunks = (bytes.size() + kChunkLength - 1) / kChunkLength;
  // Subtracting 1 keeps the right side non-empty when the count is a power of two: 4 chunks split
  // 2 and 2, 5 split 4 and 1. For 3073 bytes there are 4 chunks, so 2048 bytes go left and 1025
  // right.
  const std::size_t left_chunks = std::bit_floor(chunks - 1);
  const std::size_t left_length = left_chunks * kChunkLength;
  const Words8 left = subtree_output(bytes.first(left_length), first_chunk).chaining_value();
  // Numbering continues after the left side's chunks, so each chunk is hashed with its position in
  // the whole input.
  const Words8 right = subtree_output(bytes.subspan(left_length), first_chunk + left_chunks).chaining_value();
  Words16 block{};
  std::copy(left.begin(), left.end(), block.begin());
  std::copy(right.begin(), right.end(), block.begin() + 8);
  return {kIV, block, 0, static_cast<std::uint32_t>(kBlockLength), kParent};
}

}  // namespace

Blake3Digest blake3(std::span<const std::uint8_t> bytes) {
  const Words16 words = subtree_output(bytes, 0).root_words();
  Blake3Digest digest{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t b = 0; b < 4; ++b) {
      // Words are written low byte first, matching how block_words() reads them.
      digest[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (8 * b));
    }
  }
  return digest;
}

std::string blake3Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : blake3(bytes)) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

}  // namespace zyvocr::base::hash
