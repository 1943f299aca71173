#include "quorrel/markdown_layout/tables/escape.h"

#include <cstddef>
#include <string>

#include "quorrel/markdown_layout/inline/escape.h"

namespace quorrel::markdown_layout::tables {
namespace {

// The byte length of the line break starting at `at`, 0 when there is none.
std::size_t line_break_length(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '\n') return 1;
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
  if (c == '\xE2' && text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
      (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

// The text with every line break as one space.
std::string on_one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t n = line_break_length(text, i); n > 0) {
      out += ' ';
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

// The cell's text escaped as any page text is, and then its bars, which end a cell even inside a
// formula or a code span.
std::string escape_table_cell(std::string_view text) {
  const std::string escaped = inline_md::escape_inline(on_one_line(text));
  std::string out;
  out.reserve(escaped.size() + 8);
  for (const char c : escaped) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string escape_html_cell(std::string_view text) {
  const std::string plain = inline_md::without_controls(on_one_line(text), false);
  std::string out;
  out.reserve(plain.size() + 8);
  for (const char c : plain) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace quorrel::markdown_layout::tables
