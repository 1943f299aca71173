/*
 * Turns a glyph outline into a code point or text by hashing it and looking the hash up in a shard
 * read from disk. A call to resolve goes through resolve_codepoint, which hashes the outline, asks
 * shard for the file chosen by the first two hash bytes and searches it for the first 16. A lookup
 * tries cache_ under a shared lock and goes to load on a miss. The const methods may run on
 * several threads at once because cache_, which they change, is guarded by cache_mutex_.
 */
#include "quorrel/font_db_resolver/font_db_resolver.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "base/trace/trace.h"
#include "quorrel/glyph_names/glyph_names.h"

namespace quorrel::font_db_resolver {

namespace trace = zyvocr::base::trace;

namespace {

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

std::string shard_name(std::uint8_t b0, std::uint8_t b1) {
  char name[16];
  std::snprintf(name, sizeof name, "%02x%02x", b0, b1);
  return name;
}

}  // namespace

zyvocr::base::hash::Blake3Digest outline_hash(glyph_resolver::GlyphOutline outline) {
  std::vector<std::uint8_t> bytes;
  // Each segment becomes three 32-bit words, hence 12 bytes.
  bytes.reserve(outline.size() * 12);
  for (const pdfium::GlyphSegment& segment : outline) {
    put_le32(bytes, static_cast<std::uint32_t>(segment.kind));
    put_le32(bytes, std::bit_cast<std::uint32_t>(segment.x));
    put_le32(bytes, std::bit_cast<std::uint32_t>(segment.y));
  }
  return zyvocr::base::hash::blake3(bytes);
}

FontDbResolver::FontDbResolver(std::filesystem::path shard_directory)
    : FontDbResolver(std::move(shard_directory), trace::switchIsSet("QUORREL_DEBUG_GLYPH")) {}

FontDbResolver::FontDbResolver(std::filesystem::path shard_directory, bool debug)
    : shard_directory_(std::move(shard_directory)), debug_(debug) {}

std::shared_ptr<const Shard> FontDbResolver::load(std::uint8_t b0, std::uint8_t b1) const {
  const std::filesystem::path path = shard_directory_ / (shard_name(b0, b1) + ".msgpack");
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    if (debug_) {
      trace::writeTraceLine("[glyph] font-db shard not found: " + path.string() + "\n");
    }
    return nullptr;
  }
  auto loaded = std::make_shared<const Shard>(read_shard(in));
  if (debug_) {
    trace::writeTraceLine("[glyph] font-db shard " + shard_name(b0, b1) + ": " + std::to_string(loaded->size()) +
                          " entries\n");
  }
  return loaded;
}

std::shared_ptr<const Shard> FontDbResolver::shard(std::uint8_t b0, std::uint8_t b1) const {
  // The bytes are joined in file-name order: 0x3f and 0xa0 give the key 0x3fa0.
  const auto key = static_cast<std::uint16_t>(b0 << 8 | b1);
  {
    const std::shared_lock lock(cache_mutex_);
    if (const auto it = cache_.find(key); it != cache_.end()) {
      return it->second;
    }
  }
  // Read outside any lock; when two threads load the same shard, the first to store it wins.
  std::shared_ptr<const Shard> loaded = load(b0, b1);
  const std::unique_lock lock(cache_mutex_);
  // try_emplace leaves an existing entry alone, so a thread that lost the race returns the stored
  // shard and drops its own copy.
  return cache_.try_emplace(key, std::move(loaded)).first->second;
}

std::optional<std::uint32_t> FontDbResolver::resolve_codepoint(glyph_resolver::GlyphOutline outline) const {
  const auto hash = outline_hash(outline);
  const std::shared_ptr<const Shard> found = shard(hash[0], hash[1]);
  if (!found) {
    return std::nullopt;
  }
  ShardKey key{};
  // The key holds all 16 leading hash bytes, including the two that chose the file, because the
  // entries store them in full.
  std::copy_n(hash.begin(), key.size(), key.begin());
  const auto it = found->find(key);
  if (it == found->end() || it->second == 0) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<std::string> FontDbResolver::resolve(glyph_resolver::GlyphOutline outline) const {
  const std::optional<std::uint32_t> code_point = resolve_codepoint(outline);
  if (!code_point) {
    return std::nullopt;
  }
  const std::uint32_t c = *code_point;
  // append_expanded needs a scalar value, so surrogates and values above 0x10FFFF must be stopped
  // here. Control characters such as 0x1F and 0x85 are dropped too, while 0xAD passes.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
    return std::nullopt;
  }
  std::string text;
  glyph_names::append_expanded(text, c);
  return text;
}

std::unique_ptr<FontDbResolver> font_db_resolver_from_environment() {
  const char* folder = std::getenv("QUORREL_FONT_DB_DIR");
  // An empty folder would make the shard paths relative, so they would be looked up in the current
  // working directory.
  if (folder == nullptr || *folder == '\0') return nullptr;
  return std::make_unique<FontDbResolver>(folder);
}

}  // namespace quorrel::font_db_resolver
