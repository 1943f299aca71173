/*
 * Packs records by appending each member's bytes to one string, and unpacks them by copying the
 * bytes back in the same order. The buffer carries no names, types or record count, so `Writer`
 * and `Reader` must agree on the order and form of every value. For items and lines both go
 * through the same member binding, which keeps the two orders equal; word boxes are listed by hand
 * on each side. Numbers keep their in-memory form, so the bytes suit only the program that wrote
 * them.
 */
#include "quorrel/parser/packed_items.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorrel::parser {
namespace {

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  template <typename T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  // A text is its 32-bit length and then its bytes, without a terminator: "abc" takes 4 + 3 = 7
  // bytes, an empty text 4.
  void put(const std::string& text) {
    put(static_cast<std::uint32_t>(text.size()));
    out_.append(text);
  }
  void put(bool flag) { put(static_cast<std::uint8_t>(flag ? 1 : 0)); }
  // One presence byte, then the value if there is one: an absent value costs 1 byte, a present
  // 8-byte number 9.
  template <typename T>
  void put(const std::optional<T>& value) {
    put(value.has_value());
    if (value) put(*value);
  }
  template <typename T>
  void put(const std::vector<T>& list) {
    put(static_cast<std::uint32_t>(list.size()));
    for (const T& element : list) put(element);
  }
  void put(const types::TextItem& item);
  void put(const types::ProjectedLine& line);
  void put(const types::WordBox& word) {
    const auto& [text, x, y, width, height] = word;
    put(text);
    put(x);
    put(y);
    put(width);
    put(height);
  }

 private:
  std::string& out_;
};

class Reader {
 public:
  explicit Reader(const std::string& in) : in_(in) {}

  template <typename T>
  void get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Values lie end to end without padding, so `at_` may be unaligned for `T`; copying bytes
    // avoids reading through a misaligned pointer. The type asked for must be the one that was put
    // here.
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
  }
  void get(std::string& text) {
    std::uint32_t size = 0;
    get(size);
    text.assign(in_, at_, size);
    at_ += size;
  }
  void get(bool& flag) {
    std::uint8_t byte = 0;
    get(byte);
    flag = byte != 0;
  }
  template <typename T>
  void get(std::optional<T>& value) {
    bool present = false;
    get(present);
    // An absent value leaves `value` as it was, so the record being filled must be a fresh one.
    if (!present) return;
    get(value.emplace());
  }
  template <typename T>
  void get(std::vector<T>& list) {
    std::uint32_t size = 0;
    get(size);
    list.resize(size);
    for (T& element : list) get(element);
  }
  void get(types::TextItem& item);
  void get(types::ProjectedLine& line);
  void get(types::WordBox& word) {
    // Must name the members in the order `Writer` puts them.
    auto& [text, x, y, width, height] = word;
    get(text);
    get(x);
    get(y);
    get(width);
    get(height);
  }

 private:
  const std::string& in_;
  std::size_t at_ = 0;
};

// Every member of the item, in declaration order: the binding fails to compile when TextItem gains
// or loses one, so that no property can be left out of the packing unnoticed.
template <typename Item, typename Each>
void each_member(Item& item, Each each) {
  auto& [text, x, y, width, height, rotation, fontName, fontSize, fontHeight, fontAscent, fontDescent, fontWeight,
         textWidth, fontIsBuggy, mcid, fillColor, strokeColor, charCodes, trailingSpaceGenerated, drawnSpaceAfter,
         confidence, words, linkUrl, wordLinks, fontFlags, garbled, strikethrough, isMath] = item;
  each(text, x, y, width, height, rotation, fontName, fontSize, fontHeight, fontAscent, fontDescent, fontWeight,
       textWidth, fontIsBuggy, mcid, fillColor, strokeColor, charCodes, trailingSpaceGenerated, drawnSpaceAfter,
       confidence, words, linkUrl, wordLinks, fontFlags, garbled, strikethrough, isMath);
}

// Every member of the line, in declaration order, bound as the item's are.
template <typename Line, typename Each>
void each_line_member(Line& line, Each each) {
  auto& [text, items, region_path, font_name, font_height, mcid, x, y, width, height, indent, font_size,
         size_estimated, bold, italic, mono, extra_style, rtl, figure_text, anchor] = line;
  each(text, items, region_path, font_name, font_height, mcid, x, y, width, height, indent, font_size, size_estimated,
       bold, italic, mono, extra_style, rtl, figure_text, anchor);
}

void Writer::put(const types::TextItem& item) {
  // The comma fold runs left to right, so members are written in the order the binding lists them;
  // `Reader` relies on the same rule.
  each_member(item, [&](const auto&... member) { (put(member), ...); });
}

void Writer::put(const types::ProjectedLine& line) {
  each_line_member(line, [&](const auto&... member) { (put(member), ...); });
}

void Reader::get(types::TextItem& item) {
  each_member(item, [&](auto&... member) { (get(member), ...); });
}

void Reader::get(types::ProjectedLine& line) {
  each_line_member(line, [&](auto&... member) { (get(member), ...); });
}

}  // namespace

template <typename T>
Packed<T>::Packed(std::vector<T>& records) : count_(records.size()) {
  Writer writer(bytes_);
  for (const T& record : records) writer.put(record);
  bytes_.shrink_to_fit();
  // Swapping with a temporary frees the storage, where `clear()` would keep the capacity. It comes
  // last, once every record is in the buffer.
  std::vector<T>().swap(records);
}

template <typename T>
std::vector<T> Packed<T>::unpack() const {
  std::vector<T> records(count_);
  // Each call reads from the start with a new reader and leaves the buffer alone, so unpacking can
  // be repeated.
  Reader reader(bytes_);
  for (T& record : records) reader.get(record);
  return records;
}

template <typename T>
void Packed<T>::clear() {
  std::string().swap(bytes_);
  count_ = 0;
}

// The member definitions are visible only here, so these two instantiations are the ones other
// sources link to.
template class Packed<types::TextItem>;
template class Packed<types::ProjectedLine>;

}  // namespace quorrel::parser
