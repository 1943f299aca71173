// font_db_resolver: the glyph-shape database. A glyph outline is hashed with BLAKE3 and looked up
// in a folder of shard files supplied with the installation, one file per first two hash bytes
// ("3fa0.msgpack"). Each shard is read at most once per resolver, when first needed, and kept.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "base/hash/blake3.h"
#include "quorrel/font_db_resolver/shard.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"

namespace quorrel::font_db_resolver {

// BLAKE3 of the outline: per segment its kind as a 32-bit little-endian integer, then x and y as
// little-endian single-precision bit patterns (so -0 and +0 differ).
zyvocr::base::hash::Blake3Digest outline_hash(glyph_resolver::GlyphOutline outline);

class FontDbResolver final : public glyph_resolver::GlyphResolver {
 public:
  // Reads nothing yet; `debug` is QUORREL_DEBUG_GLYPH as set now.
  explicit FontDbResolver(std::filesystem::path shard_directory);
  FontDbResolver(std::filesystem::path shard_directory, bool debug);

  // A code point below U+0020, in U+007F..U+009F or not a scalar value gives nothing.
  std::optional<std::string> resolve(glyph_resolver::GlyphOutline outline) const override;
  // The shard's code point for the outline; nothing for a missing shard, key or code point 0.
  std::optional<std::uint32_t> resolve_codepoint(glyph_resolver::GlyphOutline outline) const override;

 private:
  // A shard that did not open is kept as null and not tried again.
  std::shared_ptr<const Shard> shard(std::uint8_t b0, std::uint8_t b1) const;
  std::shared_ptr<const Shard> load(std::uint8_t b0, std::uint8_t b1) const;

  std::filesystem::path shard_directory_;
  mutable std::shared_mutex cache_mutex_;
  mutable std::unordered_map<std::uint16_t, std::shared_ptr<const Shard>> cache_;
  bool debug_;
};

// The glyph-shape database QUORREL_FONT_DB_DIR names, or none when it is unset or empty.
std::unique_ptr<FontDbResolver> font_db_resolver_from_environment();

}  // namespace quorrel::font_db_resolver
