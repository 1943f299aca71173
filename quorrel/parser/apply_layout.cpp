#include "quorrel/parser/apply_layout.h"

#include <algorithm>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/layout/blocks_for_page.h"
#include "quorrel/markdown_layout/blocks/ocr_text.h"
#include "quorrel/markdown_layout/blocks/splice.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/stages/layout.h"

namespace quorrel::parser {
namespace {

namespace blocks = markdown_layout::blocks;
using Blocks = std::vector<blocks::PositionedBlock>;

bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // C1 controls are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

void drop_controls(std::string& text) {
  if (has_control(text)) text = markdown_layout::inline_md::without_controls(text, false);
}

// Control characters (bullets some fonts encode as controls, stray codes of math fonts) are no
// text: classification sees a bullet as "-" and nothing of the others.
void drop_controls(std::vector<types::ProjectedLine>& lines) {
  for (types::ProjectedLine& line : lines) {
    drop_controls(line.text);
    for (types::TextItem& item : line.items) drop_controls(item.text);
  }
}

// A page without lines: what it shows is its images, top to bottom, when they are kept (a scan
// whose text no OCR read, a picture page).
Blocks figures_of(const types::ParsedPage& page) {
  std::vector<const types::ImageRef*> images;
  for (const types::ImageRef& image : page.imageRefs) images.push_back(&image);
  std::stable_sort(images.begin(), images.end(), [](const types::ImageRef* a, const types::ImageRef* b) {
    return zyvocr::base::numeric::totalOrderLess(a->bbox.y, b->bbox.y);
  });
  Blocks out;
  for (const types::ImageRef* image : images) {
    out.push_back({blocks::Figure{image->id, image->format}, image->bbox});
  }
  return out;
}

// The blocks of a page, or nothing when the page has only its grid text to show.
std::optional<Blocks> page_blocks(const config::QuorrelConfig& config, const types::ParsedPage& page,
                                  const stages::DocumentSignals& signals,
                                  std::span<const types::OutlineTarget> outline) {
  // Recognised text has no reliable sizes or fonts: it is shown as the paragraphs it reads as.
  if (blocks::is_recognised_text(page.projected_lines)) return blocks::recognised_text_paragraphs(page.projected_lines);
  auto found = stages::extract_blocks(page, signals, outline, config.image_mode, config.keep_headers_footers);
  if (found) return found;
  if (config.image_mode != config::ImageMode::Off && !page.imageRefs.empty()) return figures_of(page);
  // No lines, no images: a page whose grid text is blank shows nothing, not an empty fence.
  if (zyvocr::base::unicode::trimWhiteSpace(page.text).empty()) return Blocks{};
  return std::nullopt;
}

}  // namespace

std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline) {
  const bool markdown = config.output_format == config::OutputFormat::Markdown;
  if (!markdown && !config.extract_blocks) return std::nullopt;

  for (types::ParsedPage& page : pages) drop_controls(page.projected_lines);
  const stages::DocumentSignals signals = stages::document_signals(pages, config.keep_headers_footers);
  std::string joined;
  // A page's Markdown is written once the next page's blocks are known: a sentence that the page
  // break cut is joined before the separator.
  types::ParsedPage* held = nullptr;
  std::optional<Blocks> held_blocks;
  const auto write_held = [&] {
    if (held == nullptr) return;
    held->markdown = stages::render_page_markdown(*held, held_blocks);
    if (held != &pages.front()) joined += kMarkdownPageSeparator;
    joined += held->markdown;
  };
  for (types::ParsedPage& page : pages) {
    std::optional<Blocks> found = page_blocks(config, page, signals, outline);
    if (config.extract_blocks) {
      page.blocks = found ? layout::blocks_for_page(page, *found) : std::vector<layout::LayoutBlock>{};
    }
    if (!markdown) continue;
    if (held_blocks && found) blocks::join_across_page_break(*held_blocks, *found);
    write_held();
    held = &page;
    held_blocks = std::move(found);
  }
  if (!markdown) return std::nullopt;
  write_held();
  return joined;
}

}  // namespace quorrel::parser
