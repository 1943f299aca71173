// One file of the glyph-shape database: MessagePack entries [bin (the first 16 bytes of an
// outline's BLAKE3 hash, longer bins cut), code point], one after the other without a header.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <map>

namespace quorrel::font_db_resolver {

using ShardKey = std::array<std::uint8_t, 16>;
using Shard = std::map<ShardKey, std::uint32_t>;

// Largest bin an entry may hold; a longer one ends the shard like any other broken entry, so a
// declared length is never allocated up front.
inline constexpr std::size_t kMaxShardBin = 1 << 16;

// The entries up to the end of the stream or the first entry that breaks the layout (an array
// other than of two, a bin shorter than 16 bytes, a third element that is not an integer of 0 to
// 2^32 - 1, a short read). The stream is read 8 KiB at a time; a later entry of a key wins.
Shard read_shard(std::istream& in);

}  // namespace quorrel::font_db_resolver
