// Cutting a finished text item into pieces at its word breaks, for marks that cover some of its
// words and not others (a rule struck through a few words of a line).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// The item cut before each word index in `starts` (ascending, each in 1 .. words - 1). Every piece
// keeps the item's font and style fields, takes its words, its text between the spaces and the
// union of its word boxes; the pieces before the last are followed by a space. Nothing when the
// item has no word boxes, when they do not match the words of its text one for one, or when it
// carries character codes (they cannot be shared out by word).
std::optional<std::vector<types::TextItem>> split_at_words(const types::TextItem& item,
                                                           std::span<const std::size_t> starts);

}  // namespace quorrel::extract
