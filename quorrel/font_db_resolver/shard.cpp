#include "quorrel/font_db_resolver/shard.h"

#include <algorithm>
#include <limits>
#include <optional>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

namespace quorrel::font_db_resolver {

namespace {

constexpr std::size_t kReadSize = 8192;

struct Entry {
  ShardKey key;
  std::uint32_t code_point;
};

std::optional<Entry> entry_of(const msgpack::object& value) {
  if (value.type != msgpack::type::ARRAY || value.via.array.size != 2) {
    return std::nullopt;
  }
  const msgpack::object& bin = value.via.array.ptr[0];
  const msgpack::object& code = value.via.array.ptr[1];
  if (bin.type != msgpack::type::BIN || bin.via.bin.size < 16) {
    return std::nullopt;
  }
  if (code.type != msgpack::type::POSITIVE_INTEGER || code.via.u64 > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  Entry entry{};
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bin.via.bin.ptr), 16, entry.key.begin());
  entry.code_point = static_cast<std::uint32_t>(code.via.u64);
  return entry;
}

}  // namespace

Shard read_shard(std::istream& in) {
  // Limits: an entry is an array of two holding a bin and an integer; anything larger is broken
  // and must not make the unpacker reserve what its header declares.
  const msgpack::unpack_limit limits(2, 0, 0, kMaxShardBin, 0, 2);
  msgpack::unpacker unpacker(nullptr, nullptr, MSGPACK_UNPACKER_INIT_BUFFER_SIZE, limits);
  Shard shard;
  try {
    while (in) {
      unpacker.reserve_buffer(kReadSize);
      in.read(unpacker.buffer(), static_cast<std::streamsize>(kReadSize));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) {
        break;
      }
      unpacker.buffer_consumed(got);
      msgpack::object_handle handle;
      while (unpacker.next(handle)) {
        const std::optional<Entry> entry = entry_of(handle.get());
        if (!entry) {
          return shard;
        }
        shard.insert_or_assign(entry->key, entry->code_point);
      }
    }
  } catch (const std::exception&) {
    // A malformed value or one over the limits: the entries before it stand.
  }
  return shard;
}

}  // namespace quorrel::font_db_resolver
