/*
 * Builds trace text from boxes, cells and lines without changing them; the debug forms nest, a
 * header using the cell form and a cell the box form.
 */
#include "quorrel/markdown_layout/tables/run_trace.h"

#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/flags/flags.h"

namespace quorrel::markdown_layout::tables {

namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

std::string debug_rect(const types::Rect& rect) {
  return "Rect { x: " + trace::debugNumber(rect.x) + ", y: " + trace::debugNumber(rect.y) +
         ", width: " + trace::debugNumber(rect.width) + ", height: " + trace::debugNumber(rect.height) + " }";
}

std::string debug_cell(const blocks::Cell& cell) {
  return "Cell { text: " + trace::debugQuoted(cell.text) +
         ", bbox: " + (cell.bbox ? "Some(" + debug_rect(*cell.bbox) + ")" : std::string("None")) + " }";
}

std::string debug_header(const std::optional<std::vector<blocks::Cell>>& header) {
  if (!header) return "None";
  // A header that is present but has no cells prints as Some([]), distinct from None.
  std::string out = "Some([";
  for (std::size_t i = 0; i < header->size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_cell((*header)[i]);
  }
  return out + "])";
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  // Steps by decoded characters so a multi-byte one is not split: two characters of "née" take
  // three bytes. The result is a view and must not outlive the text.
  for (std::size_t n = 0; n < count && at < text.size(); ++n) unicode::decodeUTF8(text, at);
  return text.substr(0, at);
}

std::string line_label(const types::ProjectedLine& line) {
  std::string out;
  for (std::size_t i = 0; i < line.items.size(); ++i) {
    // Separators depend on position, so an empty middle item shows as "a||b".
    if (i > 0) out += '|';
    out += unicode::trimWhiteSpace(line.items[i].text);
  }
  return out;
}

bool tracing_tables() { return flags::DEBUG_TABLE.on(); }

void trace_table(std::string_view text) {
  // Does not test the flag itself. Text and line break go out in a single call.
  std::string out(text);
  out += '\n';
  trace::writeTraceLine(out);
}

}  // namespace quorrel::markdown_layout::tables
