// A page's layout blocks and its OCR triage as JavaScript receives them: `JsLayoutBlock` with its
// table cells `JsLayoutCell`, and `JsPageComplexityStats` with its layout part
// `JsLayoutComplexityStats`. Written to JavaScript only; `from_native` copies and leaves the native
// record alone. Counts are written as their low 32 bits, 32-bit floats widened, and reason codes as
// their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorrel-napi/src/page_detail_records.h"
#include "quorrel-napi/src/record.h"
#include "quorrel/layout/layout_block.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel_napi {

// A cell's spans stay native.
struct JsLayoutCell {
  std::string text;
  // Optional so that a cell without a box can be told from one whose box lies at zero.
  std::optional<JsAnnotationRect> bbox;
};

// A merged table's header row count stays native.
struct JsLayoutBlock {
  std::string kind;
  std::optional<std::string> text;
  // A double, like JavaScript's own numbers; it represents whole levels exactly.
  std::optional<double> level;
  bool bold = false;
  bool italic = false;
  // Has three states, unlike bold and italic: unset is different from false, so test for presence
  // before reading the value.
  std::optional<bool> ordered;
  std::optional<std::string> marker;
  std::optional<std::vector<std::string>> lines;
  std::optional<std::string> lang;
  // A single row of cells, copied independently of `rows`; either can be present without the
  // other.
  std::optional<std::vector<JsLayoutCell>> header;
  // The outer list holds rows, the inner ones their cells. Rows are not padded to a common width:
  // native rows of 3 and 1 cells stay 3 and 1 long.
  std::optional<std::vector<std::vector<JsLayoutCell>>> rows;
  std::optional<std::string> id;
  std::optional<std::string> format;
  std::optional<JsAnnotationRect> bbox;

  // The result shares no storage with the block, which may be changed or destroyed afterwards. It
  // takes no environment, so the copy is separate from creating JavaScript values.
  static JsLayoutBlock from_native(const quorrel::layout::LayoutBlock& block);
};

// Defined ahead of JsPageComplexityStats, which holds it by value in an optional and therefore
// needs the complete type.
struct JsLayoutComplexityStats {
  std::uint32_t columnCount = 0;
  std::uint32_t ruledTableCount = 0;
  double ruledTableCoverage = 0;
  std::uint32_t textTableRunCount = 0;
  std::uint32_t figureCount = 0;
  double figureCoverage = 0;
  // Copied from the native verdict, not worked out from the reasons or figures beside it.
  bool isComplex = false;
  // Always present, and empty when the native list is empty.
  std::vector<std::string> reasons;
};

struct JsPageComplexityStats {
  std::uint32_t pageNumber = 0;
  std::uint32_t textLength = 0;
  double textCoverage = 0;
  bool hasSubstantialImages = false;
  std::uint32_t imageBlockCount = 0;
  double imageCoverage = 0;
  double largestImageCoverage = 0;
  bool fullPageImage = false;
  // The one optional figure among the page's own measurements; unset must not be read as an area
  // of 0.
  std::optional<double> uncoveredVectorArea;
  bool isGarbled = false;
  double pageArea = 0;
  // Independent of the layout part's isComplex: both flags are copied as they are, and neither is
  // derived from the other here.
  bool needsOcr = false;
  std::vector<std::string> reasons;
  // Absent when the native stats carry no layout part, which says nothing about whether the layout
  // is complex.
  std::optional<JsLayoutComplexityStats> layout;

  static JsPageComplexityStats from_native(const quorrel::ocr_merge::PageComplexityStats& stats);
};

// Like the other specializations, it has to be visible before the first use of Record for its
// type.
template <>
struct Record<JsLayoutCell> {
  static constexpr const char* name = "JsLayoutCell";
  static constexpr auto fields = std::make_tuple(field("text", &JsLayoutCell::text), field("bbox", &JsLayoutCell::bbox));
};

template <>
struct Record<JsLayoutBlock> {
  static constexpr const char* name = "JsLayoutBlock";
  // Each entry ties a property name to a member. The string is separate from the member's
  // identifier, so renaming the member alone leaves the property name as it was. A new member
  // needs an entry here and a line in from_native; without the latter it would keep its default.
  static constexpr auto fields = std::make_tuple(
      field("kind", &JsLayoutBlock::kind),
      field("text", &JsLayoutBlock::text),
      field("level", &JsLayoutBlock::level),
      field("bold", &JsLayoutBlock::bold),
      field("italic", &JsLayoutBlock::italic),
      field("ordered", &JsLayoutBlock::ordered),
      field("marker", &JsLayoutBlock::marker),
      field("lines", &JsLayoutBlock::lines),
      field("lang", &JsLayoutBlock::lang),
      field("header", &JsLayoutBlock::header),
      field("rows", &JsLayoutBlock::rows),
      field("id", &JsLayoutBlock::id),
      field("format", &JsLayoutBlock::format),
      field("bbox", &JsLayoutBlock::bbox));
};

template <>
struct Record<JsLayoutComplexityStats> {
  static constexpr const char* name = "JsLayoutComplexityStats";
  // The member pointers carry the types, so a changed member type is picked up here without
  // editing the entry.
  static constexpr auto fields = std::make_tuple(
      field("columnCount", &JsLayoutComplexityStats::columnCount),
      field("ruledTableCount", &JsLayoutComplexityStats::ruledTableCount),
      field("ruledTableCoverage", &JsLayoutComplexityStats::ruledTableCoverage),
      field("textTableRunCount", &JsLayoutComplexityStats::textTableRunCount),
      field("figureCount", &JsLayoutComplexityStats::figureCount),
      field("figureCoverage", &JsLayoutComplexityStats::figureCoverage),
      field("isComplex", &JsLayoutComplexityStats::isComplex),
      field("reasons", &JsLayoutComplexityStats::reasons));
};

template <>
struct Record<JsPageComplexityStats> {
  static constexpr const char* name = "JsPageComplexityStats";
  // `layout` names a member that is a record itself, described by the specialization above;
  // `reasons` appears in both, once for the page and once for its layout.
  static constexpr auto fields = std::make_tuple(
      field("pageNumber", &JsPageComplexityStats::pageNumber),
      field("textLength", &JsPageComplexityStats::textLength),
      field("textCoverage", &JsPageComplexityStats::textCoverage),
      field("hasSubstantialImages", &JsPageComplexityStats::hasSubstantialImages),
      field("imageBlockCount", &JsPageComplexityStats::imageBlockCount),
      field("imageCoverage", &JsPageComplexityStats::imageCoverage),
      field("largestImageCoverage", &JsPageComplexityStats::largestImageCoverage),
      field("fullPageImage", &JsPageComplexityStats::fullPageImage),
      field("uncoveredVectorArea", &JsPageComplexityStats::uncoveredVectorArea),
      field("isGarbled", &JsPageComplexityStats::isGarbled),
      field("pageArea", &JsPageComplexityStats::pageArea),
      field("needsOcr", &JsPageComplexityStats::needsOcr),
      field("reasons", &JsPageComplexityStats::reasons),
      field("layout", &JsPageComplexityStats::layout));
};

}  // namespace quorrel_napi
