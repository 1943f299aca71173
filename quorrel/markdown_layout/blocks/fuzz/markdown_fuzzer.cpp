// Markdown writing over texts cut from the input bytes at NUL bytes (any bytes, ill-formed UTF-8
// included): the first byte of each text picks its style, link and block. Formulas must cover
// their text exactly, no fence may be closed by its own content, and nothing may crash or leak.
// The same texts go through the line tests: list markers, Roman values, captions, contents
// entries, section numbers, outline matching and the code-language guess. The texts, as lines of
// two interleaved regions, go through page classification, and the page fallback fences them all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/blocks/render.h"
#include "quorrel/markdown_layout/blocks/splice.h"
#include "quorrel/markdown_layout/classify/flow_state.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/headings/headings.h"
#include "quorrel/markdown_layout/inline/inline.h"
#include "quorrel/markdown_layout/lists/lists.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/tables/escape.h"

namespace {

namespace blocks = quorrel::markdown_layout::blocks;
namespace headings = quorrel::markdown_layout::headings;
namespace lists = quorrel::markdown_layout::lists;
namespace inline_md = quorrel::markdown_layout::inline_md;
namespace paragraphs = quorrel::markdown_layout::paragraphs;
namespace tables = quorrel::markdown_layout::tables;

// Aborting is how a broken rule reaches the fuzzer as a crash. Runs must be non-empty and, joined
// in order, give back the text byte for byte.
void check_math_runs(std::string_view text) {
  std::string joined;
  for (const auto& run : inline_md::math_runs(text)) {
    if (run.text.empty()) std::abort();
    // A formula run keeps its dollar signs, so the shortest is three bytes, such as "$x$".
    if (run.math && (run.text.size() < 3 || run.text.front() != '$' || run.text.back() != '$')) std::abort();
    joined.append(run.text);
  }
  if (joined != text) std::abort();
}

// The block's first line is its opening fence; no later line but the last may close it.
void check_fenced(const std::string& markdown, char fence_char) {
  // The text must begin with its fence, whose length is the count of leading fence characters:
  // "```text" gives 3.
  const std::size_t fence_len = markdown.find_first_not_of(fence_char);
  std::size_t at = markdown.find('\n');
  while (at != std::string::npos) {
    const std::size_t next = markdown.find('\n', at + 1);
    const std::string_view line(markdown.data() + at + 1, (next == std::string::npos ? markdown.size() : next) - at - 1);
    // The last line has no line break after it and is the real closing fence, so it is exempt.
    // With a fence of 3, a line "````" aborts and "``" does not; a line that goes on after the
    // fence characters aborts too. An empty line passes the first test, because nothing is found
    // in it, and the size test rules it out.
    if (next != std::string::npos && line.find_first_not_of(fence_char) >= fence_len && line.size() >= fence_len &&
        line.substr(0, fence_len) == std::string(fence_len, fence_char)) {
      std::abort();
    }
    at = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> texts;
  std::size_t start = 0;
  // Allowing the start to equal the size makes empty input yield one empty text, so the list is
  // never empty and the modulo below never divides by zero. The cap bounds the work, as code and
  // grid blocks each copy all the lines so far.
  while (start <= input.size() && texts.size() < 64) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    texts.emplace_back(input.substr(start, end - start));
    // When no NUL is left the end is the input's size, so this steps past it and ends the loop.
    start = end + 1;
  }

  quorrel::types::ProjectedLine line;
  std::vector<blocks::PositionedBlock> page;
  std::vector<std::string> lines;
  std::vector<quorrel::types::ProjectedLine> region;
  std::vector<quorrel::types::OutlineTarget> targets;
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    // The byte is reused for many choices at once. For "K", 75, bits 1, 2 and 8 are set: a bold
    // Courier item with a link, at x 5, in region 0, and a code block, since 75 % 9 is 3.
    const std::uint8_t pick = text.empty() ? 0 : static_cast<std::uint8_t>(text.front());
    check_math_runs(text);
    (void)inline_md::escape_inline(text);
    (void)inline_md::escape_heading(text);
    (void)inline_md::escape_block_start(text);
    (void)inline_md::without_controls(text, true);
    (void)tables::escape_table_cell(text);
    (void)tables::escape_html_cell(text);
    (void)paragraphs::ends_sentence_final(text);
    (void)lists::parse_list_marker(text);
    if (const auto split = lists::split_ordered_marker(text)) (void)lists::label_readings(split->label);
    (void)lists::roman_value(text);
    (void)headings::is_caption_line(text);
    (void)headings::is_attribution_line(text);
    (void)headings::is_toc_title(text);
    (void)headings::toc_entry_arabic_number(text);
    (void)headings::is_section_number_prefix(text);
    (void)headings::alpha_ratio(text);
    (void)quorrel::markdown_layout::classify::guess_code_language(text);
    // The last text is paired with the first, and a single text with itself.
    const std::string& other = texts[(i + 1) % texts.size()];
    (void)inline_md::apply_link(text, other);
    // The result grows over the whole loop and later becomes the content of a fenced block.
    paragraphs::dehyphenate_join(joined, text, other);

    quorrel::types::TextItem item;
    item.text = text;
    // Positions run only from 0 to 6 whatever the order of the items, so the items gathered in the
    // shared line overlap and step backwards.
    item.x = static_cast<float>(pick % 7);
    item.fontName = (pick & 1) ? "Courier-Bold" : (pick & 2) ? "Times-Italic" : "Helvetica";
    item.strikethrough = (pick & 4) != 0;
    if (pick & 8) item.linkUrl = other;
    line.items.push_back(item);
    line.text += text;
    quorrel::types::ProjectedLine own;
    own.text = text;
    own.items.push_back(item);
    own.indent = static_cast<float>(pick % 24);
    // Lines stand 12 apart and are 10 high, which leaves an even gap of 2.
    own.y = static_cast<float>(i) * 12.0f;
    own.height = 10;
    // Bit 32 chooses one of two regions, so neighbouring lines can switch between them.
    own.region_path = {static_cast<std::uint16_t>((pick >> 5) & 1)};
    region.push_back(own);
    // The target takes the next text, so once the loop has wrapped round, each text is in some
    // target and outline matching can succeed. The optional number is at most 255 * 3 = 765, below
    // the page height of 800.
    targets.push_back({other, std::nullopt, (pick & 16) ? std::optional<float>(static_cast<float>(pick) * 3.0f) : std::nullopt, pick});
    lines.push_back(text);

    switch (pick % 9) {
      // The level is the raw byte, often outside 1 to 6, so the writer has to clamp it; list depth
      // below gets the same treatment.
      case 0: page.push_back({blocks::Heading{text, pick}, std::nullopt}); break;
      case 1: page.push_back({blocks::Paragraph{text, (pick & 16) != 0, (pick & 32) != 0}, std::nullopt}); break;
      case 2: page.push_back({blocks::ListItem{other, text, (pick & 16) != 0, false, false, pick}, std::nullopt}); break;
      // Holds each text so far, this one included, and not just the current one.
      case 3: page.push_back({blocks::Code{lines, std::nullopt}, std::nullopt}); break;
      case 4: page.push_back({blocks::Table{{{blocks::Cell{text, std::nullopt}}}, std::nullopt}, std::nullopt}); break;
      case 5:
        // A byte in this case leaves 5 when divided by 9, so the column span is at least 5 and the
        // header row count is 2, more than the table's single row.
        page.push_back({blocks::MergedTable{{{blocks::SpanCell{text, std::nullopt, pick, 1}}}, pick % 3u}, std::nullopt});
        break;
      case 6: page.push_back({blocks::GridFallback{lines}, std::nullopt}); break;
      case 7: page.push_back({blocks::Rule{}, std::nullopt}); break;
      default: page.push_back({blocks::Figure{text, other}, std::nullopt}); break;
    }
  }
  (void)inline_md::render_line_inline(line);
  line.rtl = true;
  (void)inline_md::render_line_inline(line);
  (void)blocks::render_blocks(page);
  (void)blocks::splice_soft_hyphens(page);
  (void)lists::detect_ordered_list_lines(region, {});
  // Runs after the loop because a line may match a target that a later text added.
  for (const auto& l : region) (void)headings::outline_heading_level(l, targets, l.text, 800);

  // Code and grid lines are cut at line breaks in real blocks; keep only texts without them here.
  std::vector<std::string> clean;
  for (const std::string& l : lines) {
    if (l.find_first_of("\r\n") == std::string::npos) clean.push_back(l);
  }
  check_fenced(blocks::render_blocks({{blocks::GridFallback{clean}, std::nullopt}}), '`');
  // This text may hold line breaks, unlike the filtered lines, so the fence must outdo runs
  // anywhere in it.
  check_fenced(blocks::render_fenced_text(joined), '`');
  quorrel::types::ParsedPage parsed;
  parsed.projected_lines = region;
  parsed.width = 600;
  parsed.height = 800;
  parsed.pageNum = 1;
  (void)quorrel::markdown_layout::classify::classify_page_with_filters(parsed, {}, {}, targets, true, {});
  const std::string code = blocks::render_blocks({{blocks::Code{clean, std::nullopt}, std::nullopt}});
  // Code is fenced with tildes when a line holds three backquotes, so the fence character is read
  // from the output, which starts with its fence and is never empty.
  check_fenced(code, code.front());
  return 0;
}
