#include "base/trace/debug_text.h"

#include <cstdio>

#include <unicode/uchar.h>

#include "base/unicode/convert.h"

namespace zyvocr::base::trace {

namespace {

bool needs_escape(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND)) {
    return true;
  }
  switch (u_charType(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

void append_char(std::string& out, char32_t c) {
  switch (c) {
    case U'\0':
      out += "\\0";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\\':
      out += "\\\\";
      return;
    case U'"':
      out += "\\\"";
      return;
    default:
      break;
  }
  if (needs_escape(c)) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
    return;
  }
  out += unicode::fromCodePoints(std::u32string_view(&c, 1));
}

}  // namespace

std::string debugQuoted(std::string_view utf8) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t before = i;
    const std::optional<char32_t> c = unicode::decodeUTF8(utf8, i);
    if (i == before) {
      ++i;  // never stall on a byte the decoder does not consume
    }
    append_char(out, c.value_or(U'\uFFFD'));
  }
  out += '"';
  return out;
}

std::string debugQuotedList(std::span<const std::string> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += debugQuoted(texts[i]);
  }
  out += ']';
  return out;
}

std::string debugOptional(const std::optional<std::string>& text) {
  return text ? debugOptional(std::optional<std::string_view>(*text)) : "None";
}

std::string debugOptional(std::optional<std::string_view> text) {
  return text ? "Some(" + debugQuoted(*text) + ")" : "None";
}

std::string debugOptional(std::optional<std::uint64_t> number) {
  return number ? "Some(" + std::to_string(*number) + ")" : "None";
}

}  // namespace zyvocr::base::trace
