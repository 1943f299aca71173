// Whether a page's own invisible text layer reads better than the recognition of the page: a sound
// layer (the page's scanner or an earlier OCR wrote it, often from a sharper image) is kept unless
// the recognition does at least as well by every measure.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/types/text_item.h"

namespace quorrel::ocr_merge {

// What a text holds: its words (white-space-separated pieces with a letter or digit) and among them
// the dictionary-like ones: letters only (an apostrophe or hyphen inside allowed), at least two,
// all of one script, in lower case, capitals or a capital followed by lower case, and with a vowel
// when they are Latin. Counts add up over several texts.
struct WordMeasure {
  std::uint64_t words = 0;
  std::uint64_t dictionary_like = 0;
  void add(std::string_view text);
  bool operator==(const WordMeasure&) const = default;
};

struct TextLayerChoice {
  WordMeasure layer;
  WordMeasure recognised;
  float mean_confidence = 0;  // of the recognised words counted
  // The layer stays and the recognised words go.
  bool keep_layer = false;
};

// Keeps the page's text layer `layer` when it passes the garbled-text checks and the recognised
// `words` (those the merge would take: confidence above 0.1) read worse: fewer words, fewer
// dictionary-like words, or a mean confidence below 0.8. The recognition wins when it is at least
// as good by all three, or the layer is garbled or holds no word.
TextLayerChoice choose_text_layer(const std::vector<types::TextItem>& layer, std::span<const ocr::OcrResult* const> words);

}  // namespace quorrel::ocr_merge
