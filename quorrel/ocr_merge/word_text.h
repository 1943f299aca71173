// The text of a recognised word as it enters the page, and the words that are only the trace of a
// ruling line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorrel::ocr_merge {

// The word's text trimmed of white space; nothing when that is empty. Brackets and bars around a
// number (or "Z", "N/A") go, except that a number directly inside parentheses keeps them, an
// accounting negative such as "(12.50)"; any other text is kept as trimmed.
std::optional<std::string> clean_ocr_text(std::string_view raw);

// On a page that only supplements native text, a recognised word that is really a piece of a
// table rule: no letter or digit at all, or a single bar-like character (! ( ) / 1 I [ \ ] i j l {
// | }) whose box is less than 0.35 times as wide as it is tall.
bool is_rule_artifact(std::string_view text, float width, float height);

}  // namespace quorrel::ocr_merge
