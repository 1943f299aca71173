// Appending a text to a cell's text with one separating space.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::markdown_layout::tables {

// One space first when `out` is not empty, then `text`.
inline void append_spaced(std::string& out, std::string_view text) {
  if (!out.empty()) out += ' ';
  out.append(text);
}

// One space first when `out` is not empty and does not already end in a space, then `text`.
inline void append_unless_spaced(std::string& out, std::string_view text) {
  if (!out.empty() && out.back() != ' ') out += ' ';
  out.append(text);
}

}  // namespace quorrel::markdown_layout::tables
