// Table detection over a page read from the input bytes: lines of text items at coordinates taken
// from the bytes (NaN, infinities and huge values included), region paths, rules and boxes drawn
// in the page's graphics, through every entry point: ruled tables and their rectangles, text
// tables plain, banded and merged with the ruled ones, the cross-region merge, the line accounting
// of every run and the page's layout complexity. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/text_entry.h"
#include "quorrel/ocr_merge/layout_complexity.h"

namespace {

namespace tables = quorrel::markdown_layout::tables;
namespace types = quorrel::types;

// Reads the input front to back; past its end every value is 0.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }

  // Mostly small page coordinates; one byte in 16 picks a raw 32-bit pattern instead.
  float coordinate() {
    const std::uint8_t b = byte();
    if ((b & 0x0F) != 0) return static_cast<float>(b) * 3.0f + static_cast<float>(byte()) / 64.0f;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = (bits << 8) | byte();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::string text() {
    static const char* const kWords[] = {"Total", "12", "3.5", " ", "Name", "-", "\xC3\xA9", "\xD7\xA9\xD7\x9C",
                                         "(1)", "a b", "\t", "\xFF", "2020", "Rate %", "", "Label:"};
    std::string out;
    for (std::uint8_t n = byte() % 4; n > 0; --n) out += kWords[byte() % 16];
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

types::ProjectedLine line(Bytes& in) {
  types::ProjectedLine l;
  l.y = in.coordinate();
  l.height = in.coordinate();
  l.font_size = in.coordinate();
  l.bold = (in.byte() & 1) != 0;
  for (std::uint8_t n = 1 + in.byte() % 5; n > 0; --n) {
    types::TextItem it;
    it.text = in.text();
    if (it.text.empty()) it.text = "x";
    it.x = in.coordinate();
    it.y = (in.byte() & 3) == 0 ? in.coordinate() : l.y;
    it.width = in.coordinate();
    it.height = l.height;
    it.fontSize = l.font_size;
    if ((in.byte() & 3) == 0) it.words = {types::WordBox{it.text, it.x, it.y, it.width, it.height}};
    if (!l.text.empty()) l.text += ' ';
    l.text += it.text;
    l.items.push_back(it);
  }
  l.x = l.items.front().x;
  l.width = in.coordinate();
  for (std::uint8_t n = in.byte() % 3; n > 0; --n) l.region_path.push_back(in.byte() % 2);
  return l;
}

types::GraphicPrimitive graphic(Bytes& in) {
  if ((in.byte() & 1) == 0) {
    types::StrokePrimitive s;
    s.x1 = in.coordinate();
    s.y1 = in.coordinate();
    const bool horizontal = (in.byte() & 1) == 0;
    s.x2 = horizontal ? in.coordinate() : s.x1;
    s.y2 = horizontal ? s.y1 : in.coordinate();
    s.lineWidth = static_cast<float>(in.byte() % 4);
    return s;
  }
  types::RectPrimitive r;
  r.x = in.coordinate();
  r.y = in.coordinate();
  r.width = in.coordinate();
  r.height = in.coordinate();
  if ((in.byte() & 1) == 0) r.strokeColor = "ff000000";
  return r;
}

void account(const std::vector<tables::TableRun>& runs, const std::vector<types::ProjectedLine>& lines) {
  for (const tables::TableRun& run : runs) {
    (void)tables::run_text_kept(run, lines);
    (void)tables::lines_left_out(run, lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  types::ParsedPage page;
  page.width = in.coordinate();
  page.height = in.coordinate();
  const std::uint8_t line_count = in.byte() % 40;
  for (std::uint8_t n = 0; n < line_count && !in.done(); ++n) page.projected_lines.push_back(line(in));
  const std::uint8_t graphic_count = in.byte() % 40;
  for (std::uint8_t n = 0; n < graphic_count && !in.done(); ++n) page.graphics.push_back(graphic(in));
  for (const auto& l : page.projected_lines) page.textItems.insert(page.textItems.end(), l.items.begin(), l.items.end());
  types::Region::Leaf leaf;
  for (std::size_t i = 0; i < page.textItems.size(); ++i) leaf.items.push_back(i);
  page.region_root.node = leaf;
  const auto& lines = page.projected_lines;

  const tables::RuleSegments rules = tables::extract_rule_segments(page.graphics);
  std::vector<tables::TableRun> ruled;
  for (auto& [run, consumed] : tables::detect_ruled_tables_impl(lines, rules, true, page.width, page.height)) {
    ruled.push_back(run);
  }
  (void)tables::validated_ruled_table_rects(lines, page.graphics, page.width, page.height);
  account(ruled, lines);
  for (const bool key_value : {false, true}) account(tables::detect_tables_impl(lines, key_value), lines);
  std::vector<tables::TableRun> banded = tables::detect_tables_banded(lines, rules, page.height);
  account(banded, lines);
  account(tables::merge_table_runs(ruled, banded), lines);
  if (const auto merge = quorrel::markdown_layout::cross_region::find_cross_region_table_merge(lines)) {
    account(merge->runs, merge->lines);
  }
  (void)quorrel::ocr_merge::calculate_layout_complexity(page);
  return 0;
}
