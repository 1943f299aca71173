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

bool layout_wanted(const config::QuorrelConfig& config) {
  return config.output_format == config::OutputFormat::Markdown || config.extract_blocks;
}

void drop_line_controls(types::ParsedPage& page) { drop_controls(page.projected_lines); }

void drop_line_controls(std::vector<types::ParsedPage>& pages) {
  for (types::ParsedPage& page : pages) drop_line_controls(page);
}

PageLayout::PageLayout(const config::QuorrelConfig& config, const stages::DocumentSignals& signals,
                       std::span<const types::OutlineTarget> outline)
    : config_(config),
      signals_(signals),
      outline_(outline),
      markdown_(config.output_format == config::OutputFormat::Markdown) {}

std::optional<types::ParsedPage> PageLayout::add(types::ParsedPage page) {
  std::optional<Blocks> found = page_blocks(config_, page, signals_, outline_);
  if (config_.extract_blocks) {
    page.blocks = found ? layout::blocks_for_page(page, *found) : std::vector<layout::LayoutBlock>{};
  }
  if (!markdown_) return page;
  // A page's Markdown is written once the next page's blocks are known: a sentence that the page
  // break cut is joined before the separator.
  if (held_blocks_ && found) blocks::join_across_page_break(*held_blocks_, *found);
  std::optional<types::ParsedPage> released = finish();
  held_ = std::move(page);
  held_blocks_ = std::move(found);
  return released;
}

std::optional<types::ParsedPage> PageLayout::finish() {
  if (!held_) return std::nullopt;
  held_->markdown = stages::render_page_markdown(*held_, held_blocks_);
  std::optional<types::ParsedPage> released = std::move(held_);
  held_.reset();
  held_blocks_.reset();
  return released;
}

std::optional<std::string> apply_layout(const config::QuorrelConfig& config, std::vector<types::ParsedPage>& pages,
                                        std::span<const types::OutlineTarget> outline) {
  if (!layout_wanted(config)) return std::nullopt;

  drop_line_controls(pages);
  const stages::DocumentSignals signals = stages::document_signals(pages, config.keep_headers_footers);
  const bool markdown = config.output_format == config::OutputFormat::Markdown;
  PageLayout layout(config, signals, outline);
  std::string joined;
  // Pages leave the layout at most one behind the page added; each goes back to its own place.
  std::size_t placed = 0;
  const auto place = [&](std::optional<types::ParsedPage> page) {
    if (!page) return;
    if (markdown) {
      if (placed > 0) joined += kMarkdownPageSeparator;
      joined += page->markdown;
    }
    pages[placed++] = std::move(*page);
  };
  for (types::ParsedPage& page : pages) place(layout.add(std::move(page)));
  place(layout.finish());
  if (!markdown) return std::nullopt;
  return joined;
}

}  // namespace quorrel::parser
