#include "quorrel/markdown_layout/blocks/render.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/tables/escape.h"

namespace quorrel::markdown_layout::blocks {
namespace {

constexpr std::uint8_t kMaxHeadingLevel = 6;
constexpr std::uint8_t kMaxListIndent = 6;

std::size_t longest_run(std::string_view text, char c) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (const char x : text) {
    current = x == c ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

std::size_t longest_run(std::span<const std::string> lines, char c) {
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, longest_run(line, c));
  return longest;
}

// A fence of `c` longer than `run`, the longest run of `c` in the content, and at least three
// long, so that no content line can close the block.
std::string fence_longer_than(std::size_t run, char c) { return std::string(std::max<std::size_t>(3, run + 1), c); }

std::string fence_for(std::span<const std::string> lines, char c) {
  return fence_longer_than(longest_run(lines, c), c);
}

std::vector<std::string> without_controls(std::span<const std::string> lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(inline_md::without_controls(line, true));
  return out;
}

void append_fenced(std::string& out, const std::string& fence, std::string_view info,
                   std::span<const std::string> lines) {
  out.append(fence).append(info).append("\n");
  for (const std::string& line : lines) out.append(line).append("\n");
  out.append(fence);
}

// An ordered item's marker as the page prints it is live only when Markdown reads it as one.
bool is_ordered_marker(std::string_view marker) {
  if (marker.size() < 2 || marker.size() > 10) return false;
  const char last = marker.back();
  if (last != '.' && last != ')') return false;
  return std::all_of(marker.begin(), marker.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

// One open level of a list as written: the column its items' text starts at, and its kind: '-'
// for bullets, the "." or ")" of numbered items (Markdown starts a new list where the kind changes).
struct ListLevel {
  std::size_t column = 0;
  char kind = '-';
};

char list_kind(const ListItem& item) {
  return item.ordered && is_ordered_marker(item.marker) ? item.marker.back() : '-';
}

// The level an item is written at: levels are not skipped.
std::size_t written_depth(const ListItem& item, const std::vector<ListLevel>& open) {
  return std::min<std::size_t>({item.depth, kMaxListIndent, open.size()});
}

// Markdown lets a list break into the text of the item above only when it is a bullet list or is
// numbered from 1; an item that opens a list numbered from elsewhere needs a blank line above it,
// or it reads as that text continued.
bool needs_blank_line(const ListItem& item, const std::vector<ListLevel>& open) {
  const char kind = list_kind(item);
  if (kind == '-') return false;
  const std::size_t depth = written_depth(item, open);
  const bool opens = depth == open.size() || open[depth].kind != kind;
  const std::string_view number = std::string_view(item.marker).substr(0, item.marker.size() - 1);
  return opens && number.substr(std::min(number.find_first_not_of('0'), number.size())) != "1";
}

}  // namespace

std::string render_fenced_text(std::string_view raw) {
  const std::string text = inline_md::without_controls(raw, true);
  const std::string fence = fence_longer_than(longest_run(text, '`'), '`');
  std::string out = fence + "text\n";
  out.append(text);
  if (!text.ends_with('\n')) out += '\n';
  out += fence;
  return out;
}

namespace {

void append_row(std::string& out, const std::vector<Cell>& cells, std::size_t width) {
  out += "| ";
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0) out += " | ";
    if (i < cells.size()) out += tables::escape_table_cell(cells[i].text);
  }
  out += " |";
}

void render_merged_table(const MergedTable& table, std::string& out) {
  if (table.rows.empty()) return;
  const std::size_t width = table.rows.front().size();
  const bool plain = table.header_rows <= 1 && std::all_of(table.rows.begin(), table.rows.end(), [&](const auto& row) {
                       return row.size() == width && std::all_of(row.begin(), row.end(), [](const SpanCell& c) {
                                return c.colspan <= 1 && c.rowspan <= 1;
                              });
                     });
  if (plain) {
    std::vector<std::vector<Cell>> rows;
    for (const auto& row : table.rows) {
      std::vector<Cell>& cells = rows.emplace_back();
      for (const SpanCell& c : row) cells.push_back(Cell{c.text, std::nullopt});
    }
    const std::vector<Cell> header = std::move(rows.front());
    rows.erase(rows.begin());
    render_pipe_table(header, rows, out);
    return;
  }
  out += "<table>";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const std::string_view tag = r < table.header_rows ? "th" : "td";
    out += "\n<tr>";
    for (const SpanCell& c : table.rows[r]) {
      out.append("\n<").append(tag);
      if (c.colspan > 1) out.append(" colspan=\"").append(std::to_string(c.colspan)).append("\"");
      if (c.rowspan > 1) out.append(" rowspan=\"").append(std::to_string(c.rowspan)).append("\"");
      out.append(">").append(tables::escape_html_cell(c.text)).append("</").append(tag).append(">");
    }
    out += "\n</tr>";
  }
  out += "\n</table>";
}

struct BlockWriter {
  std::string& out;
  // The open levels of the list being written, outermost first; empty outside a list.
  std::vector<ListLevel>& list_levels;

  void operator()(const Heading& h) const {
    const auto level = std::clamp<std::uint8_t>(h.level, 1, kMaxHeadingLevel);
    out.append(level, '#').append(" ").append(inline_md::escape_heading(h.text));
  }
  void operator()(const Paragraph& p) const {
    out += inline_md::escape_block_start(wrap_emphasis(p.text, p.bold, p.italic));
  }
  void operator()(const ListItem& item) const {
    // A nested item stands under the text of the item above it at the level above, indented by the
    // width of that item's marker and its own: Markdown nests it only so ("1. " takes three spaces,
    // "10. " four). Levels are not skipped.
    const std::size_t depth = written_depth(item, list_levels);
    list_levels.resize(depth);
    const std::size_t indent = depth == 0 ? 0 : list_levels.back().column;
    out.append(indent, ' ');
    const bool numbered = item.ordered && is_ordered_marker(item.marker);
    list_levels.push_back({indent + (numbered ? item.marker.size() : 1) + 1, list_kind(item)});
    const std::string body = wrap_emphasis(item.text, item.bold, item.italic);
    if (!item.ordered) {
      out.append("- ").append(inline_md::escape_block_start(body));
    } else if (numbered) {
      out.append(item.marker).append(" ").append(inline_md::escape_block_start(body));
    } else {
      // Markdown numbers items only as "1." or "1)": an item marked "(a)" or "iv." is a bullet item
      // that shows its own marker, which is page text like the body.
      out.append("- ").append(inline_md::escape_block_start(inline_md::escape_inline(item.marker) + " " + body));
    }
  }
  void operator()(const Code& code) const {
    const std::vector<std::string> lines = without_controls(code.lines);
    const bool has_backquote_fence = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("```") != std::string::npos;
    });
    append_fenced(out, fence_for(lines, has_backquote_fence ? '~' : '`'), code.lang.value_or(""), lines);
  }
  void operator()(const Table& table) const {
    if (table.header) {
      render_pipe_table(*table.header, table.rows, out);
    } else if (!table.rows.empty()) {
      render_pipe_table(table.rows.front(), {table.rows.begin() + 1, table.rows.end()}, out);
    }
  }
  void operator()(const MergedTable& table) const { render_merged_table(table, out); }
  void operator()(const GridFallback& grid) const {
    const std::vector<std::string> lines = without_controls(grid.lines);
    append_fenced(out, fence_for(lines, '`'), "text", lines);
  }
  void operator()(const Rule&) const { out += "---"; }
  void operator()(const Figure& figure) const {
    out.append("![](img_").append(figure.id).append(".").append(figure.format).append(")");
  }
};

}  // namespace

std::string render_blocks(const std::vector<PositionedBlock>& blocks) {
  std::string out;
  std::vector<ListLevel> list_levels;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) {
      const auto* item = std::get_if<ListItem>(&blocks[i].block);
      const bool in_list = item != nullptr && std::holds_alternative<ListItem>(blocks[i - 1].block);
      out += in_list && !needs_blank_line(*item, list_levels) ? "\n" : "\n\n";
      if (!in_list) list_levels.clear();
    }
    std::visit(BlockWriter{out, list_levels}, blocks[i].block);
  }
  return out;
}

std::string wrap_emphasis(std::string_view text, bool bold, bool italic) {
  if ((!bold && !italic) || zyvocr::base::unicode::trimWhiteSpace(text).empty()) return std::string(text);
  const std::string_view mark = bold && italic ? "***" : bold ? "**" : "*";
  std::string out;
  out.append(mark).append(text).append(mark);
  return out;
}

void render_pipe_table(const std::vector<Cell>& header, const std::vector<std::vector<Cell>>& rows, std::string& out) {
  std::size_t width = header.size();
  for (const auto& row : rows) width = std::max(width, row.size());
  if (width == 0) return;
  append_row(out, header, width);
  out += "\n|";
  for (std::size_t i = 0; i < width; ++i) out += "---|";
  for (const auto& row : rows) {
    out += "\n";
    append_row(out, row, width);
  }
}

}  // namespace quorrel::markdown_layout::blocks
