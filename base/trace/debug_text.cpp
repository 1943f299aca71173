/*
 * Builds the quoted, escaped texts that traces show for strings, lists and optional values. A
 * string goes through unicode::escapeCharacters with two callbacks, one that picks the characters
 * to escape and one that writes the escape. The list and optional forms reuse that quoting, so a
 * text looks the same wherever it is printed.
 */
#include "base/trace/debug_text.h"

#include <unicode/uchar.h>

#include "base/unicode/escape.h"

namespace zyvocr::base::trace {

namespace {

// The extender test comes first because a combining mark such as U+0301 has a category the switch
// below lets through.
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
      // U+00A0 shares this category with the plain space and is escaped, so the two can be told
      // apart.
      return c != U' ';
    default:
      return false;
  }
}

// The characters with an escape of their own.
const char* named_escape(char32_t c) {
  switch (c) {
    case U'\0': return "\\0";
    case U'\t': return "\\t";
    case U'\r': return "\\r";
    case U'\n': return "\\n";
    case U'\\': return "\\\\";
    case U'"': return "\\\"";
    default: return nullptr;
  }
}

// Quote and backslash are punctuation, which needs_escape passes, so the named escapes are asked
// too.
bool escaped(char32_t c) { return named_escape(c) != nullptr || needs_escape(c); }

void append_escape(std::string& out, char32_t c) {
  if (const char* name = named_escape(c)) {
    out += name;
  } else {
    unicode::appendBracedHexEscape(out, c);
  }
}

}  // namespace

std::string debugQuoted(std::string_view utf8) {
  return '"' + unicode::escapeCharacters(utf8, {escaped, append_escape, false}) + '"';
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
