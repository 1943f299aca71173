/*
 * Copies native layout blocks and page complexity figures into the plain records that are written
 * to JavaScript. The two from_native functions are the entry points; the helpers above them
 * convert cells, rows, reason codes and the nested layout figures. No state is shared, and the
 * results own their strings and lists.
 */
#include "quorrel-napi/src/layout_records.h"

namespace quorrel_napi {
namespace {

// Wraps instead of saturating: 4294967295 is kept, 4294967296 becomes 0 and 4294967297 becomes 1.
std::uint32_t low_bits(std::uint64_t count) { return static_cast<std::uint32_t>(count); }

JsLayoutCell cell_of(const quorrel::layout::LayoutCell& cell) {
  return {cell.text, JsAnnotationRect::from_native(cell.bbox)};
}

std::vector<JsLayoutCell> row_of(const std::vector<quorrel::layout::LayoutCell>& cells) {
  std::vector<JsLayoutCell> row;
  row.reserve(cells.size());
  for (const quorrel::layout::LayoutCell& cell : cells) row.push_back(cell_of(cell));
  return row;
}

// The naming function is a parameter because page reasons and layout reasons each have their own.
// Order and duplicates are kept, and no codes give an empty list.
template <typename Code, typename Name>
std::vector<std::string> names_of(const std::vector<Code>& codes, Name name) {
  std::vector<std::string> names;
  names.reserve(codes.size());
  for (Code code : codes) names.emplace_back(name(code));
  return names;
}

JsLayoutComplexityStats layout_stats_of(const quorrel::ocr_merge::LayoutComplexityStats& stats) {
  JsLayoutComplexityStats js;
  js.columnCount = low_bits(stats.columnCount);
  js.ruledTableCount = low_bits(stats.ruledTableCount);
  js.ruledTableCoverage = stats.ruledTableCoverage;
  js.textTableRunCount = low_bits(stats.textTableRunCount);
  js.figureCount = low_bits(stats.figureCount);
  js.figureCoverage = stats.figureCoverage;
  js.isComplex = stats.isComplex;
  js.reasons = names_of(stats.reasons, quorrel::ocr_merge::layout_reason_name);
  return js;
}

}  // namespace

JsLayoutBlock JsLayoutBlock::from_native(const quorrel::layout::LayoutBlock& block) {
  JsLayoutBlock js;
  js.kind = block.kind;
  js.text = block.text;
  // Tested first because the value is converted to double on the way; an unset level stays unset
  // and does not become 0.
  if (block.level) js.level = *block.level;
  js.bold = block.bold;
  js.italic = block.italic;
  js.ordered = block.ordered;
  js.marker = block.marker;
  js.lines = block.lines;
  js.lang = block.lang;
  if (block.header) js.header = row_of(*block.header);
  if (block.rows) {
    // Makes the list present before filling it, so a table with zero rows arrives as an empty
    // list, distinct from a block that has no rows at all.
    js.rows.emplace();
    js.rows->reserve(block.rows->size());
    for (const std::vector<quorrel::layout::LayoutCell>& row : *block.rows) js.rows->push_back(row_of(row));
  }
  js.id = block.id;
  js.format = block.format;
  js.bbox = JsAnnotationRect::from_native(block.bbox);
  return js;
}

JsPageComplexityStats JsPageComplexityStats::from_native(const quorrel::ocr_merge::PageComplexityStats& stats) {
  JsPageComplexityStats js;
  js.pageNumber = low_bits(stats.pageNumber);
  js.textLength = low_bits(stats.textLength);
  js.textCoverage = stats.textCoverage;
  js.hasSubstantialImages = stats.hasSubstantialImages;
  js.imageBlockCount = low_bits(stats.imageBlockCount);
  js.imageCoverage = stats.imageCoverage;
  js.largestImageCoverage = stats.largestImageCoverage;
  js.fullPageImage = stats.fullPageImage;
  js.uncoveredVectorArea = widen(stats.uncoveredVectorArea);
  js.isGarbled = stats.isGarbled;
  js.pageArea = stats.pageArea;
  js.needsOcr = stats.needsOcr;
  js.reasons = names_of(stats.reasons, quorrel::ocr_merge::reason_name);
  // Without native layout figures the member stays unset, so zeros are never reported for a layout
  // that was not measured.
  if (stats.layout) js.layout = layout_stats_of(*stats.layout);
  return js;
}

}  // namespace quorrel_napi
