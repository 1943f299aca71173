/*
 * Walks the text by code point and holds back a run of white space until another character follows
 * it.
 */
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

#include <cstddef>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::paragraphs {

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto c = zyvocr::base::unicode::decodeUTF8(text, i);
    if (c && zyvocr::base::unicode::isWhiteSpace(*c)) {
      pending_space = true;
      continue;
    }
    // Leading white space finds `out` still empty and a trailing run never gets here, so neither
    // leaves a space.
    if (pending_space && !out.empty()) out += ' ';
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

}  // namespace quorrel::markdown_layout::paragraphs
