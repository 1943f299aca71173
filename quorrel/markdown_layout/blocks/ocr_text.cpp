#include "quorrel/markdown_layout/blocks/ocr_text.h"

#include <algorithm>
#include <string>

#include "base/numeric/median.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::blocks {
namespace {

// Tesseract's and OCRmyPDF's invisible text layers are set in this font.
constexpr std::string_view kRecogniserLayerFont = "GlyphLessFont";
// A gap above a line wider than this share of the median line height starts a paragraph; the lines
// of one paragraph of the scans in tests/data/ocrmypdf and review/markdown/ocr-phototest.pdf lie
// at most 0.4 line heights apart.
constexpr float kParagraphGap = 0.75f;
// A line that ends a sentence and is shorter than this share of the median line width ends its
// paragraph (review/markdown/ocr-phototest.pdf: "of file format." at a third of the width).
constexpr float kShortLine = 0.75f;

bool recognised(const types::TextItem& item) {
  return item.confidence.has_value() || (item.fontName && item.fontName->find(kRecogniserLayerFont) != std::string::npos);
}

types::Rect box(const types::ProjectedLine& line) { return {line.x, line.y, line.width, line.height}; }

}  // namespace

bool is_recognised_text(std::span<const types::ProjectedLine> lines) {
  return !lines.empty() && std::all_of(lines.begin(), lines.end(), [](const types::ProjectedLine& line) {
    return std::all_of(line.items.begin(), line.items.end(), recognised);
  });
}

std::vector<PositionedBlock> recognised_text_paragraphs(std::span<const types::ProjectedLine> lines) {
  std::vector<float> heights, widths;
  for (const types::ProjectedLine& line : lines) {
    heights.push_back(line.height);
    widths.push_back(line.width);
  }
  const float height = zyvocr::base::numeric::median(heights).value_or(0);
  const float width = zyvocr::base::numeric::median(widths).value_or(0);

  std::vector<PositionedBlock> out;
  std::string text;
  std::optional<types::Rect> bbox;
  const auto flush = [&] {
    if (!text.empty()) out.push_back({Paragraph{inline_md::escape_inline(text), false, false}, bbox});
    text.clear();
    bbox.reset();
  };
  const types::ProjectedLine* above = nullptr;
  for (const types::ProjectedLine& line : lines) {
    const std::string plain = paragraphs::collapse_whitespace(line.text);
    if (plain.empty()) continue;
    if (above != nullptr) {
      const float gap = line.y - (above->y + above->height);
      const bool ended_short = above->width < kShortLine * width && paragraphs::ends_sentence_final(above->text);
      // A NaN gap compares false and keeps the paragraph going.
      if (line.region_path != above->region_path || gap > kParagraphGap * height || ended_short) flush();
    }
    paragraphs::dehyphenate_join(text, plain, plain);
    bbox = tables::unite_boxes(bbox, box(line));
    above = &line;
  }
  flush();
  return out;
}

}  // namespace quorrel::markdown_layout::blocks
