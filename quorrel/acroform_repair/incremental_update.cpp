/*
 * Finds a PDF's last cross-reference section and appends objects with a new section after the
 * file's bytes. The result of last_xref_section belongs to the same bytes that are then passed to
 * append_update: it picks the kind of section written and becomes /Prev. Offsets are taken from
 * the growing output as each piece is added, so the pieces have to be written in file order:
 * objects, section, startxref.
 */
#include "quorrel/acroform_repair/incremental_update.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace quorrel::acroform_repair {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// An unsigned decimal number at `at`, moving `at` past it.
std::optional<std::uint64_t> number_at(std::string_view text, std::size_t& at) {
  std::uint64_t value = 0;
  // from_chars skips no blanks and takes no sign, so callers skip blanks first; a value beyond 64
  // bits counts as no number.
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc{}) return std::nullopt;
  at = static_cast<std::size_t>(end - text.data());
  return value;
}

std::string trailer_entries(const UpdateTrailer& trailer, std::uint64_t size, std::uint64_t prev) {
  std::string text = "/Size " + std::to_string(size) + " /Root " + trailer.root;
  if (!trailer.info.empty()) text += " /Info " + trailer.info;
  if (!trailer.id.empty()) text += " /ID " + trailer.id;
  return text + " /Prev " + std::to_string(prev);
}

// Highest byte first, as cross-reference streams store their fields: 0x1234 in four bytes gives 00
// 00 12 34.
void put_big_endian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<LastSection> last_xref_section(std::string_view pdf) {
  // Each update ends with its own startxref, so the last one in the file is the one in force.
  const std::size_t keyword = pdf.rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  std::size_t at = skip_blanks(pdf, keyword + 9);
  const auto offset = number_at(pdf, at);
  if (!offset || *offset >= pdf.size()) return std::nullopt;
  const std::string_view section = pdf.substr(*offset);
  if (section.substr(0, 4) == "xref") return LastSection{*offset, false};
  // "N G obj" of a stream whose dictionary says /Type /XRef.
  std::size_t from = 0;
  if (!number_at(section, from)) return std::nullopt;
  from = skip_blanks(section, from);
  if (!number_at(section, from)) return std::nullopt;
  from = skip_blanks(section, from);
  if (section.substr(from, 3) != "obj") return std::nullopt;
  const std::size_t stream = section.find("stream", from);
  if (stream == std::string_view::npos) return std::nullopt;
  // The search stops at the "stream" keyword, so an /XRef later in the file does not make this
  // object a cross-reference stream.
  const std::string_view dictionary = section.substr(from, stream - from);
  const std::size_t type = dictionary.find("/XRef");
  if (type == std::string_view::npos) return std::nullopt;
  return LastSection{*offset, true};
}

std::string append_update(std::string_view pdf, const LastSection& last, std::vector<UpdatedObject> objects,
                          const UpdateTrailer& trailer) {
  std::string out(pdf);
  // Keeps the first object header off the input's last line. The newline goes after the input, so
  // offsets within it stay valid.
  if (out.empty() || (out.back() != '\n' && out.back() != '\r')) out += '\n';
  std::stable_sort(objects.begin(), objects.end(),
                   [](const UpdatedObject& a, const UpdatedObject& b) { return a.number < b.number; });
  struct Entry {
    std::uint32_t number;
    std::uint16_t generation;
    std::uint64_t offset;
  };
  std::vector<Entry> entries;
  for (const UpdatedObject& object : objects) {
    entries.push_back({object.number, object.generation, out.size()});
    out += std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" + object.body +
           "\nendobj\n";
  }

  const std::uint64_t section = out.size();
  if (!last.stream) {
    out += "xref\n";
    for (const Entry& entry : entries) {
      char line[32];
      // A table entry is exactly 20 bytes, line end included: offset 1234 with generation 0 gives
      // "0000001234 00000 n", a blank and a newline.
      std::snprintf(line, sizeof line, "%010" PRIu64 " %05u n \n", entry.offset, static_cast<unsigned>(entry.generation));
      out += std::to_string(entry.number) + " 1\n" + line;
    }
    out += "trailer\n<< " + trailer_entries(trailer, trailer.size, last.offset) + " >>\n";
  } else {
    // The stream lists itself too; offsets take four bytes, or eight in files beyond 4 GiB.
    const std::uint32_t self = static_cast<std::uint32_t>(trailer.size);
    // `self` is above the other numbers, so adding it last keeps the entries ascending. Its offset
    // is `section`, where its own header is about to be written.
    entries.push_back({self, 0, section});
    const int width = section > 0xFFFFFFFFULL ? 8 : 4;
    std::string index;
    std::string data;
    for (const Entry& entry : entries) {
      // Each entry is a subsection of one. Objects 1, 12 and 13 give "1 1 12 1 13 1 ", and with
      // four-byte offsets 3 * (1 + 4 + 2) = 21 bytes of data.
      index += std::to_string(entry.number) + " 1 ";
      data += '\x01';
      put_big_endian(data, entry.offset, width);
      put_big_endian(data, entry.generation, 2);
    }
    out += std::to_string(self) + " 0 obj\n<< /Type /XRef " + trailer_entries(trailer, trailer.size + 1, last.offset) +
           " /Index [" + index + "] /W [1 " + std::to_string(width) + " 2] /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream\nendobj\n";
  }
  out += "startxref\n" + std::to_string(section) + "\n%%EOF\n";
  return out;
}

}  // namespace quorrel::acroform_repair
