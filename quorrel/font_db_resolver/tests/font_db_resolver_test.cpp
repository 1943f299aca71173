/*
 * Tests the shard reader, the outline hash and the resolver, from raw bytes up to files on disk.
 * The ReadShard tests build MessagePack by hand from be, bin8 and entry, so the reader is checked
 * against the encoding itself and not against a packer. The FontDbResolver tests write such
 * entries into a temporary ShardFolder, under the file name that the outline's hash gives, and
 * then query a resolver opened on that folder. When a file is written matters in them, since a
 * resolver remembers what it found at the first lookup of a shard.
 */
#include "quorrel/font_db_resolver/font_db_resolver.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hash/blake3.h"
#include "base/tempfile/tempfile.h"
#include "quorrel/font_db_resolver/shard.h"

namespace quorrel::font_db_resolver {
namespace {

using Bytes = std::string;

// MessagePack stores lengths and integers high byte first: be(0x0394, 2) gives 03 94.
Bytes be(std::uint64_t value, int size) {
  Bytes out;
  for (int i = size - 1; i >= 0; --i) {
    out.push_back(static_cast<char>(value >> (8 * i)));
  }
  return out;
}

// The first byte equals the seed, so different seeds give different keys. Later bytes wrap past
// 0xFF: key_of(250) runs from FA to FF and goes on at 00.
ShardKey key_of(std::uint8_t seed) {
  ShardKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<std::uint8_t>(seed + i);
  }
  return key;
}

// The length must fit one byte, so extra may be at most 239 beside the 16 key bytes.
Bytes bin8(const ShardKey& key, std::size_t extra = 0) {
  Bytes out = "\xC4" + be(key.size() + extra, 1);
  out.append(key.begin(), key.end());
  out.append(extra, 'x');
  return out;
}

// An entry: a fixarray of two, the bin, and an integer already encoded.
Bytes entry(const Bytes& bin, const Bytes& integer) { return "\x92" + bin + integer; }

Shard read(const Bytes& bytes) {
  std::istringstream in(bytes);
  return read_shard(in);
}

TEST(ReadShard, AcceptsEveryIntegerAndBinEncoding) {
  struct Case {
    Bytes integer;
    std::uint32_t value;
  };
  // The rows from D0 to D3 use the signed encodings with non-negative values, which must be
  // accepted like the unsigned ones.
  const std::vector<Case> integers = {
      {"\x41", 0x41},
      {"\xCC" + be(0xE9, 1), 0xE9},
      {"\xCD" + be(0x0394, 2), 0x0394},
      {"\xCE" + be(0x1F600, 4), 0x1F600},
      {"\xCE" + be(0xFFFFFFFF, 4), 0xFFFFFFFF},
      {"\xCF" + be(0x10FFFF, 8), 0x10FFFF},
      {"\xD0" + be(0x41, 1), 0x41},
      {"\xD1" + be(0x0394, 2), 0x0394},
      {"\xD2" + be(0x1F600, 4), 0x1F600},
      {"\xD3" + be(0xE9, 8), 0xE9},
  };
  for (const Case& c : integers) {
    EXPECT_EQ(read(entry(bin8(key_of(1)), c.integer)), (Shard{{key_of(1), c.value}})) << c.value;
  }

  const ShardKey key = key_of(7);
  const Bytes raw(key.begin(), key.end());
  // The same key under a 16-bit length, under a 32-bit length, and in a bin of 25 bytes whose last
  // 9 must be ignored.
  for (const Bytes& bin : {"\xC5" + be(16, 2) + raw, "\xC6" + be(16, 4) + raw, bin8(key, 9)}) {
    EXPECT_EQ(read(entry(bin, "\x01")), (Shard{{key, 1}}));
  }
  // Array 16 and array 32 headers of two.
  EXPECT_EQ(read("\xDC" + be(2, 2) + bin8(key) + "\x02"), (Shard{{key, 2}}));
  EXPECT_EQ(read("\xDD" + be(2, 4) + bin8(key) + "\x03"), (Shard{{key, 3}}));
}

TEST(ReadShard, StopsAtTheFirstBrokenEntryKeepingWhatCameBefore) {
  const Bytes good = entry(bin8(key_of(1)), "\x41") + entry(bin8(key_of(2)), "\x42");
  const Shard two = {{key_of(1), 0x41}, {key_of(2), 0x42}};
  const std::vector<Bytes> breaks = {
      entry("\xC4\x08" + Bytes(8, 'k'), "\x43"),            // a bin of 8 bytes
      "\x93" + bin8(key_of(3)) + "\x43\x44",                // three elements
      entry(bin8(key_of(3)), "\xFF"),                        // negative integer
      entry(bin8(key_of(3)), "\xCF" + be(0x100000000, 8)),  // above 32 bits
      entry(bin8(key_of(3)), "\xA1" "A"),                   // a string
      entry(bin8(key_of(3)), ""),                            // cut short
      entry("\xC6" + be(0xFFFFFFFF, 4) + "abc", "\x43"),    // declares a 4 GiB bin
      "\xDD" + be(0xFFFFFFFF, 4),                            // declares 4 billion elements
      "\xC1",                                                // the never-used byte
  };
  // A good entry follows each break, so a reader that picked up again after the damage would
  // return a third key. After the entry that is cut short, the header of this next entry lands
  // where the integer belongs.
  for (const Bytes& tail : breaks) {
    EXPECT_EQ(read(good + tail + entry(bin8(key_of(4)), "\x44")), two);
  }
  EXPECT_EQ(read(""), Shard{});
}

TEST(ReadShard, ReadsLongFilesAcrossItsBuffersAndLaterKeysWin) {
  Bytes bytes;
  for (int i = 0; i < 2000; ++i) {  // about 40 KiB: several reads of 8 KiB, entries cut between them
    // An entry takes 22 bytes, so a read of 8192 bytes holds 372 of them and the first 8 bytes of
    // the next, which the reader must carry over.
    bytes += entry(bin8(key_of(static_cast<std::uint8_t>(i % 200))), "\xCD" + be(static_cast<std::uint64_t>(i), 2));
  }
  const Shard shard = read(bytes);
  ASSERT_EQ(shard.size(), 200u);
  // Each key is written ten times. The last round starts at i = 1800, so key 0 ends with 1800 and
  // key 199 with 1999.
  EXPECT_EQ(shard.at(key_of(0)), 1800u);
  EXPECT_EQ(shard.at(key_of(199)), 1999u);
}

TEST(OutlineHash, HashesKindAndRawFloatBitsLittleEndian) {
  const std::vector<pdfium::GlyphSegment> outline = {{2, 1.5f, -0.0f}, {0, 0.0f, 3.25f}};
  // 1.5f is 0x3FC00000 and 3.25f is 0x40500000, stored low byte first. The single 0x80 is the sign
  // bit of -0.0f.
  const std::vector<std::uint8_t> bytes = {2, 0, 0, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x80,
                                           0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0x50, 0x40};
  EXPECT_EQ(outline_hash(outline), zyvocr::base::hash::blake3(bytes));
  const std::vector<pdfium::GlyphSegment> positive_zero = {{2, 1.5f, 0.0f}, {0, 0.0f, 3.25f}};
  EXPECT_NE(outline_hash(outline), outline_hash(positive_zero));
  // An empty outline is not rejected: it gets the hash of no bytes.
  EXPECT_EQ(outline_hash({}), zyvocr::base::hash::blake3({}));
}

// A folder of shards, each outline's entry appended to its shard.
class ShardFolder {
 public:
  ShardFolder() : dir_(zyvocr::base::tempfile::TempDir::create("fontdb")) {}
  const std::filesystem::path& path() const { return dir_.path(); }

  // The name is built here and not taken from the resolver, so a change to the resolver's naming
  // scheme makes these tests fail.
  std::filesystem::path shard_path(const std::vector<pdfium::GlyphSegment>& outline) const {
    const auto hash = outline_hash(outline);
    char name[32];
    std::snprintf(name, sizeof name, "%02x%02x.msgpack", hash[0], hash[1]);
    return path() / name;
  }

  void add(const std::vector<pdfium::GlyphSegment>& outline, std::uint32_t code_point) const {
    const auto hash = outline_hash(outline);
    ShardKey key{};
    std::copy_n(hash.begin(), key.size(), key.begin());
    // Append mode lets outlines whose hashes share the first two bytes live in one shard instead
    // of overwriting each other.
    std::ofstream out(shard_path(outline), std::ios::binary | std::ios::app);
    // The bin is as long as a full 32-byte hash but has filler after the first 16 bytes, so a
    // lookup succeeds just when the reader cuts it.
    out << entry(bin8(key, 16), "\xCE" + be(code_point, 4));
  }

 private:
  zyvocr::base::tempfile::TempDir dir_;
};

// The seed goes into the coordinates, so different seeds give different bytes to hash and so
// different entries.
std::vector<pdfium::GlyphSegment> outline(float seed) { return {{2, seed, 0}, {0, seed + 1, 5}, {1, 2, seed}}; }

TEST(FontDbResolver, AnswersFromTheShardsAndChecksWhatItReturns) {
  ShardFolder folder;
  struct Case {
    std::uint32_t code_point;
    std::optional<std::uint32_t> code;
    std::optional<std::string> text;
  };
  // code is what resolve_codepoint must give and text what resolve must give. Both treat 0 as no
  // answer, while control characters, the surrogate and the value above 0x10FFFF come back as code
  // points but yield no text.
  const std::vector<Case> cases = {
      {0x41, 0x41, "A"},
      {0, std::nullopt, std::nullopt},
      {0x85, 0x85, std::nullopt},
      {0x1F, 0x1F, std::nullopt},
      {0xAD, 0xAD, "\u00AD"},
      {0xFB01, 0xFB01, "fi"},
      {0xD800, 0xD800, std::nullopt},
      {0x110000, 0x110000, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    folder.add(outline(static_cast<float>(i)), cases[i].code_point);
  }
  const FontDbResolver resolver(folder.path(), false);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(resolver.resolve_codepoint(outline(static_cast<float>(i))), cases[i].code) << cases[i].code_point;
    EXPECT_EQ(resolver.resolve(outline(static_cast<float>(i))), cases[i].text) << cases[i].code_point;
  }
  // This outline was not added, so either its shard or its key is missing.
  EXPECT_EQ(resolver.resolve(outline(100)), std::nullopt);
}

TEST(FontDbResolver, ReadsEachShardOnceAndNeverRetriesAMissingOne) {
  ShardFolder folder;
  const FontDbResolver resolver(folder.path(), false);
  const auto glyph = outline(1);
  EXPECT_EQ(resolver.resolve(glyph), std::nullopt);
  folder.add(glyph, 0x41);
  EXPECT_EQ(resolver.resolve(glyph), std::nullopt) << "the missing shard is remembered";
  // A new resolver finds the entry, which shows that the empty answer above came from the first
  // resolver's cache and not from a bad file.
  EXPECT_EQ(FontDbResolver(folder.path(), false).resolve(glyph), "A");

  const auto other = outline(2);
  folder.add(other, 0x42);
  const FontDbResolver loaded(folder.path(), false);
  EXPECT_EQ(loaded.resolve(other), "B");
  std::filesystem::remove(folder.shard_path(other));
  EXPECT_EQ(loaded.resolve(other), "B") << "a loaded shard is kept";
}

// Constructing a resolver on a folder that does not exist succeeds; the failed open comes at the
// first lookup and turns into an empty answer.
TEST(FontDbResolver, MissingFolderAnswersNothing) {
  const FontDbResolver resolver("/nonexistent/quorrel-font-db", false);
  EXPECT_EQ(resolver.resolve(outline(1)), std::nullopt);
}

TEST(FontDbResolver, ThreadsGetTheSameAnswersForSharedAndMissingShards) {
  ShardFolder folder;
  constexpr int kGlyphs = 40;
  // Even glyphs get entries, with code points from 0x41 to 0x67, and odd ones get none. None of
  // the values is 0, which would read as missing.
  for (int i = 0; i < kGlyphs; i += 2) {
    folder.add(outline(static_cast<float>(i)), static_cast<std::uint32_t>(0x41 + i));
  }
  // The resolver starts with an empty cache, so the threads compete for the first load of the
  // shards.
  const FontDbResolver resolver(folder.path(), false);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kGlyphs; ++i) {
          const auto code = resolver.resolve_codepoint(outline(static_cast<float>(i)));
          const std::optional<std::uint32_t> expected =
              i % 2 == 0 ? std::optional<std::uint32_t>(0x41 + i) : std::nullopt;
          if (code != expected) {
            ++wrong;
          }
        }
      }
    });
  }
  // The threads hold references to resolver and wrong, so they must end before either is destroyed
  // and before the count is final.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace quorrel::font_db_resolver
