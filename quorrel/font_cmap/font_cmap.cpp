/*
 * Picks one subtable of a font's cmap and turns its code-to-glyph pairs around. Control runs from
 * reverse_cmap through font_start, find_table and subtable_priority to the reader for the
 * subtable's format. The readers feed one Builder, which counts the pairs and settles which code a
 * glyph keeps. Offsets taken from the data are widened to 64 bits and checked against the span, so
 * a bad one becomes nullopt or false. A reader that fails also gives up the pairs it has already
 * added.
 */
#include "quorrel/font_cmap/font_cmap.h"

#include <string_view>

namespace quorrel::font_cmap {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads that fail outside the span.
std::optional<std::uint32_t> read_u16(Bytes bytes, std::uint64_t at) {
  if (at + 2 > bytes.size()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::optional<std::uint32_t> read_u32(Bytes bytes, std::uint64_t at) {
  if (at + 4 > bytes.size()) {
    return std::nullopt;
  }
  // Each byte is made unsigned before the shift; it would otherwise promote to int, where 0x80 <<
  // 24 does not fit.
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

bool has_tag(Bytes bytes, std::uint64_t at, std::string_view tag) {
  if (at + 4 > bytes.size()) {
    return false;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (bytes[at + i] != static_cast<std::uint8_t>(tag[i])) {
      return false;
    }
  }
  return true;
}

bool is_single_font_tag(Bytes bytes, std::uint64_t at) {
  // The first tag starts with a zero byte, so its length is given explicitly; taken as a C string
  // it would be empty.
  return has_tag(bytes, at, std::string_view("\0\1\0\0", 4)) || has_tag(bytes, at, "OTTO") || has_tag(bytes, at, "true");
}

// The start of the (first) font in the data.
std::optional<std::uint64_t> font_start(Bytes data) {
  if (data.size() < 4) {
    return std::nullopt;
  }
  if (is_single_font_tag(data, 0)) {
    return 0;
  }
  if (!has_tag(data, 0, "ttcf") || data.size() < 16) {
    return std::nullopt;
  }
  const std::uint64_t first = *read_u32(data, 12);
  // This check also proves that four bytes exist at `first`, so find_table can subtract the start
  // from the data size without wrapping. A collection nested in a collection is refused.
  if (!is_single_font_tag(data, first)) {
    return std::nullopt;
  }
  return first;
}

// The bytes of the first table with `tag`, its offset counted from the start of the data.
std::optional<Bytes> find_table(Bytes data, std::uint64_t start, std::string_view tag) {
  const std::optional<std::uint32_t> num_tables = read_u16(data, start + 4);
  if (!num_tables || data.size() - start < 6) {
    return std::nullopt;
  }
  // Bounds the loop by the 16-byte records the data could hold: a count of 65535 in a 100-byte
  // font gives at most 6 rounds.
  const std::uint64_t records = std::min<std::uint64_t>(*num_tables, (data.size() - start) / 16);
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint64_t record = start + 12 + 16 * i;
    if (!has_tag(data, record, tag)) {
      continue;
    }
    const std::optional<std::uint32_t> offset = read_u32(data, record + 8);
    const std::optional<std::uint32_t> length = read_u32(data, record + 12);
    // The sum is taken in 64 bits, as two large 32-bit values could wrap and pass. A bad first
    // match ends the search; later records with the same tag are not tried.
    if (!offset || !length || std::uint64_t{*offset} + *length > data.size()) {
      return std::nullopt;
    }
    return data.subspan(*offset, *length);
  }
  return std::nullopt;
}

// Ranks a cmap encoding record: 4 for full Unicode, 3 for the Basic Multilingual Plane, 0 for one
// that is not read.
int subtable_priority(std::uint32_t platform, std::uint32_t encoding) {
  if ((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))) {
    return 4;
  }
  if ((platform == 3 && encoding == 1) || (platform == 0 && encoding <= 3)) {
    return 3;
  }
  return 0;
}

// Lower is better: 2 for private-use codes, 1 for CJK radicals, 0 for the rest.
int code_class(std::uint32_t code) {
  if (code >= 0xE000 && code <= 0xF8FF) {
    return 2;
  }
  if (code >= 0x2E80 && code <= 0x2FDF) {
    return 1;
  }
  return 0;
}

// Collects pairs under the insertion rule; `fail` marks the whole map lost.
class Builder {
 public:
  explicit Builder(std::optional<std::uint32_t> glyph_count) : glyph_count_(glyph_count) {}

  // False once the map is lost (too many pairs).
  bool add(std::uint32_t glyph, std::uint32_t code) {
    // Counted before the filters below, so dropped and repeated pairs use up the cap too. That
    // bounds the time spent as well as the map's size.
    if (++pairs_ > kMaxCmapPairs) {
      return false;
    }
    if (glyph == 0 || code == 0 || (glyph_count_ && glyph >= *glyph_count_)) {
      return true;
    }
    const auto [it, inserted] = map_.try_emplace(glyph, code);
    if (!inserted) {
      const int old_class = code_class(it->second);
      const int new_class = code_class(code);
      // With glyph 5 held as 0xE041, code 0x41 replaces it by class; a later 0x61 has the same
      // class but is higher, so 0x41 stays. The result does not depend on the order of pairs.
      if (new_class < old_class || (new_class == old_class && code < it->second)) {
        it->second = code;
      }
    }
    return true;
  }

  std::optional<ReverseCmap> finish() && {
    if (map_.empty()) {
      return std::nullopt;
    }
    return std::move(map_);
  }

 private:
  std::optional<std::uint32_t> glyph_count_;
  std::uint64_t pairs_ = 0;
  ReverseCmap map_;
};

bool read_format0(Bytes room, Builder& out) {
  if (room.size() < 6 + 256) {
    return false;
  }
  // At most 256 pairs cannot reach the cap, so the result of add is not checked.
  for (std::uint32_t code = 0; code < 256; ++code) {
    out.add(room[6 + code], code);
  }
  return true;
}

bool read_format4(Bytes room, Builder& out) {
  const std::optional<std::uint32_t> seg_count_x2 = read_u16(room, 6);
  if (!seg_count_x2) {
    return false;
  }
  const std::uint64_t seg_count = *seg_count_x2 / 2;
  for (std::uint64_t i = 0; i < seg_count; ++i) {
    // The four arrays hold seg_count words each, with one padding word after the end codes; hence
    // 16 here and 14 for the first array.
    const std::uint64_t range_offset_at = 16 + 6 * seg_count + 2 * i;
    const std::optional<std::uint32_t> end = read_u16(room, 14 + 2 * i);
    const std::optional<std::uint32_t> start = read_u16(room, 16 + 2 * seg_count + 2 * i);
    const std::optional<std::uint32_t> delta = read_u16(room, 16 + 4 * seg_count + 2 * i);
    const std::optional<std::uint32_t> range_offset = read_u16(room, range_offset_at);
    if (!end || !start || !delta || !range_offset) {
      return false;
    }
    if ((*start & *end) == 0xFFFF) {
      continue;
    }
    // Keeps 0xFFFF, the closing marker, out of the map when a segment merely ends there.
    const std::uint32_t last = *end == 0xFFFF ? 0xFFFE : *end;
    for (std::uint32_t code = *start; code <= last; ++code) {
      std::uint32_t glyph = 0;
      if (*range_offset == 0) {
        // Addition modulo 65536 lets delta act as a negative number: 0x41 + 0xFFC9 gives glyph 10.
        glyph = (code + *delta) & 0xFFFF;
      } else {
        // The offset counts from its own entry, not from the subtable. With 3 segments, the second
        // entry is at 36, so an offset of 4 puts the segment's first glyph word at 40, just past
        // the arrays.
        const std::optional<std::uint32_t> word = read_u16(room, range_offset_at + *range_offset + 2 * (code - *start));
        if (!word) {
          return false;
        }
        glyph = *word == 0 ? 0 : (*word + *delta) & 0xFFFF;
      }
      if (!out.add(glyph, code)) {
        return false;
      }
    }
  }
  return true;
}

bool read_format6(Bytes room, Builder& out) {
  if (room.size() < 10) {
    return false;
  }
  const std::uint32_t first_code = *read_u16(room, 6);
  const std::uint32_t entry_count = *read_u16(room, 8);
  for (std::uint32_t i = 0; i < entry_count; ++i) {
    const std::optional<std::uint32_t> glyph = read_u16(room, 10 + 2 * std::uint64_t{i});
    if (!glyph) {
      return false;
    }
    out.add(*glyph, first_code + i);
  }
  return true;
}

bool read_format12(Bytes room, Builder& out) {
  if (room.size() < 16) {
    return false;
  }
  // Groups past the first 100000 are ignored without failing the read.
  const std::uint64_t groups = std::min<std::uint32_t>(*read_u32(room, 12), 100000);
  for (std::uint64_t i = 0; i < groups; ++i) {
    const std::uint64_t at = 16 + 12 * i;
    const std::optional<std::uint32_t> start = read_u32(room, at);
    const std::optional<std::uint32_t> end = read_u32(room, at + 4);
    const std::optional<std::uint32_t> start_glyph = read_u32(room, at + 8);
    if (!start || !end || !start_glyph) {
      return false;
    }
    if (*end < *start || *end - *start > 65536) {
      continue;
    }
    for (std::uint32_t k = 0; k <= *end - *start; ++k) {
      if (!out.add(*start_glyph + k, *start + k)) {
        return false;
      }
    }
  }
  return true;
}

// Without a usable maxp there is no count, and Builder then applies no upper limit to glyph
// indices.
std::optional<std::uint32_t> glyph_count(Bytes data, std::uint64_t start) {
  const std::optional<Bytes> maxp = find_table(data, start, "maxp");
  if (!maxp || maxp->size() < 6) {
    return std::nullopt;
  }
  return read_u16(*maxp, 4);
}

}  // namespace

std::optional<ReverseCmap> reverse_cmap(std::span<const std::uint8_t> font) {
  const std::optional<std::uint64_t> start = font_start(font);
  if (!start) {
    return std::nullopt;
  }
  const std::optional<Bytes> cmap = find_table(font, *start, "cmap");
  if (!cmap || cmap->size() < 4) {
    return std::nullopt;
  }
  const std::uint32_t num_tables = *read_u16(*cmap, 2);
  // Once the whole record array is known to fit, the reads in the loop below can be dereferenced
  // unchecked.
  if (num_tables == 0 || 4 + 8 * std::uint64_t{num_tables} > cmap->size()) {
    return std::nullopt;
  }
  int best_priority = 0;
  std::uint32_t best_offset = 0;
  for (std::uint32_t i = 0; i < num_tables; ++i) {
    const std::uint64_t record = 4 + 8 * std::uint64_t{i};
    const int priority = subtable_priority(*read_u16(*cmap, record), *read_u16(*cmap, record + 2));
    // Strictly greater, so the earlier record wins a tie.
    if (priority > best_priority) {
      best_priority = priority;
      best_offset = *read_u32(*cmap, record + 4);
    }
  }
  if (best_priority == 0 || best_offset > cmap->size()) {
    return std::nullopt;
  }
  // The room runs to the end of the cmap table; the subtable's own length field is not consulted.
  const Bytes room = cmap->subspan(best_offset);
  if (room.size() < 2) {
    return std::nullopt;
  }
  Builder builder(glyph_count(font, *start));
  bool read = false;
  switch (*read_u16(room, 0)) {
    case 0:
      read = read_format0(room, builder);
      break;
    case 4:
      read = read_format4(room, builder);
      break;
    case 6:
      read = read_format6(room, builder);
      break;
    case 12:
      read = read_format12(room, builder);
      break;
    default:
      break;
  }
  if (!read) {
    return std::nullopt;
  }
  return std::move(builder).finish();
}

}  // namespace quorrel::font_cmap
