// Words of a text, split at Unicode white space (the White_Space property), and the number of
// characters a text holds besides white space.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorrel::markdown_layout::tables {

// The maximal runs of characters that are not white space, in order; views into `text`.
std::vector<std::string_view> white_space_words(std::string_view text);

// Characters (code points) that are not white space; an ill-formed UTF-8 sequence counts as one.
std::size_t non_white_space_count(std::string_view text);

}  // namespace quorrel::markdown_layout::tables
