#include "quorrel/ocr_merge/merge_ocr_results.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr_merge/garbled_scope.h"
#include "quorrel/ocr_merge/letters.h"
#include "quorrel/ocr_merge/ocr_failures.h"
#include "quorrel/ocr_merge/ocr_skew.h"
#include "quorrel/ocr_merge/text_layer_choice.h"
#include "quorrel/ocr_merge/upright_turn.h"
#include "quorrel/ocr_merge/word_geometry.h"
#include "quorrel/ocr_merge/word_text.h"

namespace quorrel::ocr_merge {
namespace {

namespace trace = zyvocr::base::trace;
using error::QuorrelError;

constexpr float kMinConfidence = 0.1f;
// A word at least this sure of itself outranks native text that holds no letter.
constexpr float kConfidentWord = 0.5f;
constexpr float kNativeMargin = 2;
constexpr float kPointsPerInch = 72;

// The native items the recognition replaces: every item of a page whose text layer is invisible
// or wholly garbled, else the items that are flagged, garbage or set in a garbled font.
std::vector<bool> replaced_natives(const std::vector<types::TextItem>& items, bool invisibleTextLayer) {
  if (invisibleTextLayer) return std::vector<bool>(items.size(), true);
  const GarbledScope scope = garbled_scope(items);
  std::vector<bool> replaced(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const types::TextItem& item = items[i];
    replaced[i] = scope.kind == GarbledScope::Kind::WholePage || item.garbled || is_garbage_text(item.text) ||
                  (scope.kind == GarbledScope::Kind::Fonts && scope.fonts.contains(item.fontName));
  }
  return replaced;
}

// The word's box touches the native item grown by 2 points on every side.
bool near_native(const types::Rect& box, const types::TextItem& native) {
  return box.x < types::far_edge(native.x, native.width) + kNativeMargin &&
         types::far_edge(box.x, box.width) > native.x - kNativeMargin &&
         box.y < types::far_edge(native.y, native.height) + kNativeMargin &&
         types::far_edge(box.y, box.height) > native.y - kNativeMargin;
}

// Native text that a confident word may take the place of: no letter in it (a font that maps its
// glyphs to digits and punctuation) or a broken Unicode map.
bool is_weak_native(const types::TextItem& item) {
  if (item.garbled) return true;
  for (const char32_t c : zyvocr::base::unicode::toCodePoints(item.text)) {
    if (zyvocr::base::unicode::isAlphabetic(c)) return false;
  }
  return true;
}

std::string word_trace(std::string_view verdict, float confidence, const types::Rect& box, std::string_view text) {
  return "[ocr-merge]   " + std::string(verdict) + " conf=" + trace::fixed(confidence, 2) +
         " x=" + trace::fixed(box.x, 1) + " y=" + trace::fixed(box.y, 1) + " w=" + trace::fixed(box.width, 1) +
         " h=" + trace::fixed(box.height, 1) + " " + trace::debugQuoted(text) + "\n";
}

types::TextItem ocr_item(std::string text, const WordGeometry& geometry, float confidence, bool wordBoxes) {
  types::TextItem item;
  item.x = geometry.box.x;
  item.y = geometry.box.y;
  item.width = geometry.box.width;
  item.height = geometry.box.height;
  item.rotation = geometry.rotation;
  item.fontName = std::string(types::kOcrFontName);
  item.fontSize = geometry.fontSize;
  item.confidence = std::round(confidence * 1000.0f) / 1000.0f;
  if (wordBoxes) item.words.push_back({text, item.x, item.y, item.width, item.height});
  item.text = std::move(text);
  return item;
}

// Writes one successful outcome's words into its page.
void merge_page(types::Page& page, const PageOcrOutcome& outcome, bool wordBoxes, bool traceOn) {
  // A word that cannot be placed takes no part, not even in the skew.
  std::vector<const ocr::OcrResult*> placeable;
  for (const ocr::OcrResult& result : outcome.results) {
    if (has_usable_coordinates(result)) {
      placeable.push_back(&result);
    } else if (traceOn) {
      trace::writeTraceLine("[ocr-merge]   skip(bad-box) " + trace::debugQuoted(result.text) + "\n");
    }
  }
  // A sound invisible layer that reads better than the recognition stays as it is.
  if (outcome.invisible_text_layer) {
    const TextLayerChoice choice = choose_text_layer(page.textItems, placeable);
    if (traceOn) {
      trace::writeTraceLine(
          "[ocr-merge] page " + std::to_string(outcome.page_number) + " text layer words=" +
          std::to_string(choice.layer.words) + " dictionary=" + std::to_string(choice.layer.dictionary_like) +
          " ocr words=" + std::to_string(choice.recognised.words) + " dictionary=" +
          std::to_string(choice.recognised.dictionary_like) + " mean_conf=" + trace::fixed(choice.mean_confidence, 3) +
          (choice.keep_layer ? " keep layer\n" : " take ocr\n"));
    }
    if (choice.keep_layer) return;
  }

  std::vector<bool> replaced = replaced_natives(page.textItems, outcome.invisible_text_layer);
  std::vector<std::size_t> natives;
  for (std::size_t i = 0; i < page.textItems.size(); ++i) {
    if (!replaced[i]) natives.push_back(i);
  }
  const float scale = kPointsPerInch / outcome.dpi;
  const std::optional<float> skew = natives.empty() ? estimate_skew(placeable) : std::nullopt;
  if (traceOn) {
    trace::writeTraceLine("[ocr-merge] page " + std::to_string(outcome.page_number) +
                          " native_items=" + std::to_string(natives.size()) +
                          " ocr_results=" + std::to_string(outcome.results.size()) +
                          " dpi=" + trace::number(outcome.dpi) + "\n");
  }

  std::vector<types::TextItem> added;
  for (const ocr::OcrResult* result : placeable) {
    if (result->confidence <= kMinConfidence) continue;
    const std::optional<WordGeometry> geometry = word_geometry(*result, scale, skew, page.width, page.height);
    if (!geometry) continue;
    const types::Rect& box = geometry->box;
    if (outcome.supplementary && is_rule_artifact(result->text, box.width, box.height)) {
      if (traceOn) {
        trace::writeTraceLine("[ocr-merge]   skip(rule-artifact) " + trace::debugQuoted(result->text) +
                              " w=" + trace::fixed(box.width, 1) + " h=" + trace::fixed(box.height, 1) + "\n");
      }
      continue;
    }
    // Native text under the word hides it, unless the page's own text is not to be trusted as it
    // stands (not supplementary), the word is confident and everything under it is weak.
    std::vector<std::size_t> under;
    bool hidden = false;
    for (const std::size_t native : natives) {
      if (replaced[native] || !near_native(box, page.textItems[native])) continue;
      under.push_back(native);
      if (outcome.supplementary || result->confidence < kConfidentWord || !is_weak_native(page.textItems[native])) {
        hidden = true;
      }
    }
    if (traceOn) trace::writeTraceLine(word_trace(hidden ? "skip(overlap)" : "ADD", result->confidence, box, result->text));
    if (hidden) continue;
    std::optional<std::string> text = clean_ocr_text(result->text);
    if (!text) continue;
    for (const std::size_t native : under) {
      replaced[native] = true;
      if (traceOn) trace::writeTraceLine("[ocr-merge]   replaces " + trace::debugQuoted(page.textItems[native].text) + "\n");
    }
    added.push_back(ocr_item(std::move(*text), *geometry, result->confidence, wordBoxes));
  }

  // Native text goes only when recognised words take its place.
  if (!added.empty()) {
    std::vector<types::TextItem> items;
    items.reserve(page.textItems.size() + added.size());
    for (std::size_t i = 0; i < page.textItems.size(); ++i) {
      if (!replaced[i]) items.push_back(std::move(page.textItems[i]));
    }
    for (types::TextItem& item : added) items.push_back(std::move(item));
    page.textItems = std::move(items);
  }
  page.ocrSkew = added.empty() ? std::nullopt : skew;

  if (!outcome.supplementary) turn_page_upright(page);
}

}  // namespace

void merge_ocr_results(std::vector<types::Page>& pages, std::vector<PageOcrOutcome> outcomes, bool ocrFailureFatal,
                       bool wordBoxes, std::vector<types::PageError>& pageErrors) {
  const bool traceOn = std::getenv("QUORREL_DEBUG_OCR") != nullptr;
  std::unordered_map<std::uint64_t, std::size_t> byNumber;
  for (std::size_t i = 0; i < pages.size(); ++i) byNumber[pages[i].pageNum] = i;

  OcrFailureTally failures;
  std::uint64_t skipped = 0;
  for (const PageOcrOutcome& outcome : outcomes) {
    const auto found = byNumber.find(outcome.page_number);
    if (found == byNumber.end()) {
      throw QuorrelError(QuorrelError::Kind::Message, "OCR outcome for page " + std::to_string(outcome.page_number) +
                                                          " has no matching page among the " +
                                                          std::to_string(pages.size()) + " page(s) being merged");
    }
    types::Page& page = pages[found->second];
    if (outcome.unrenderable) {
      ++skipped;
      failures.skip(page, outcome.error.value_or(""), pageErrors);
    } else if (outcome.error) {
      failures.record(page, *outcome.error, pageErrors);
    } else if (!outcome.results.empty()) {
      merge_page(page, outcome, wordBoxes, traceOn);
    }
  }
  failures.finish(outcomes.size() - skipped, ocrFailureFatal);
}

}  // namespace quorrel::ocr_merge
