// White space collapsed, for paragraph text and for table cells.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::markdown_layout::paragraphs {

// The text without leading and trailing white space (Unicode White_Space) and with every inner run
// of white space replaced by one space; empty for an empty or all-blank text. Ill-formed UTF-8
// bytes are kept as they are.
std::string collapse_whitespace(std::string_view text);

}  // namespace quorrel::markdown_layout::paragraphs
