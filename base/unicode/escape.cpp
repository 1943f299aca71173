/*
 * Copies UTF-8 text sequence by sequence, letting the caller's style decide which code points
 * become escapes and whether ill-formed bytes survive. Both function pointers in the style must be
 * set.
 */
#include "base/unicode/escape.h"

#include <cstdio>
#include <optional>

#include "base/unicode/convert.h"

namespace zyvocr::base::unicode {

std::string escapeCharacters(std::string_view utf8, const EscapeStyle& style) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t start = at;
    std::optional<char32_t> c = decodeUTF8(utf8, at);
    if (at <= start) at = start + 1;  // never stall on a byte the decoder does not take
    // Replacement comes before the escape test, so the predicate also sees U+FFFD for ill-formed
    // input.
    const bool replaced = !c && !style.keepIllFormedBytes;
    if (replaced) c = U'\uFFFD';
    if (c && style.escaped(*c)) {
      style.appendEscape(out, *c);
    } else if (replaced) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else {
      out.append(utf8.substr(start, at - start));
    }
  }
  return out;
}

void appendBracedHexEscape(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out += buffer;
}

}  // namespace zyvocr::base::unicode
