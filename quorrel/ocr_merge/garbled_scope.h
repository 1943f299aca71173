// How far broken native text reaches on a page: nowhere, the whole page, or only the text set in
// certain fonts. Fonts with broken encodings give consonant soup, control characters, symbols
// between letters, mixed scripts inside one word or Latin punctuation inside Arabic or Indic text.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorrel/types/text_item.h"

namespace quorrel::ocr_merge {

// A font key is an item's fontName exactly as stored (case and subset prefix kept); items without a
// font share the absent key.
using FontKey = std::optional<std::string>;

struct GarbledScope {
  enum class Kind { None, WholePage, Fonts };
  Kind kind = Kind::None;
  std::set<FontKey> fonts;  // not empty exactly when kind is Fonts

  bool operator==(const GarbledScope&) const = default;
};

// Tallies every item's letters, scripts, symbols, control characters and words, then tests the
// page sums and, when they pass, each font on its own. An empty list gives None.
GarbledScope garbled_scope(const std::vector<types::TextItem>& items);

// The page's native text is garbled: garbled_scope finds damage, its at least 20 visible
// characters hold no letter at all, or at least 30 of them, and 15 % of them, lie in items flagged
// for Unicode-map errors.
bool page_is_garbled(const std::vector<types::TextItem>& items);

}  // namespace quorrel::ocr_merge
