#include "quorrel/markdown_layout/inline/render.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/unicode/case.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/links.h"
#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

std::size_t longest_backquote_run(std::string_view text) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (const char c : text) {
    current = c == '`' ? current + 1 : 0;
    longest = std::max(longest, current);
  }
  return longest;
}

bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The target as a link destination that Markdown reads back unchanged.
std::string encode_target(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto byte = static_cast<unsigned char>(url[i]);
    // C1 controls are two bytes in UTF-8: C2 80 to C2 9F.
    const bool c1 = byte == 0xC2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(url[i + 1]) <= 0x9F;
    if (c1 || is_control_byte(byte) || byte == '<' || byte == '>') {
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
        const auto b = static_cast<unsigned char>(url[i + k]);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
      }
      i += c1 ? 1 : 0;
      continue;
    }
    // Markdown reads "\x" as an escape and "&name;" as an entity, even after a backslash, and an
    // entity could spell a colon: a backslash is doubled and "&" written as an entity itself.
    if (byte == '&') {
      out += "&amp;";
      continue;
    }
    if (byte == '\\') out += '\\';
    out += url[i];
  }
  return out;
}

// A stretch of one item's text under one style and link target.
struct Unit {
  LinkedPiece piece;
  InlineStyle style;
};

// The line's items as runs of one style and link; with `continues_link`, the link that starts the
// line is left open (no "[") and nothing comes back when the line does not start with one.
std::optional<std::string> render_units(const types::ProjectedLine& line, bool continues_link);

void append_with_space(std::string& out, std::string_view piece) {
  if (!out.empty() && out.back() != ' ') out += ' ';
  out.append(piece);
}

}  // namespace

std::string render_span(std::string_view text, const InlineStyle& style) {
  std::string out;
  if (style.code) {
    const std::size_t n = longest_backquote_run(text);
    if (n == 0) {
      out.append("`").append(text).append("`");
    } else {
      const std::string fence(n + 1, '`');
      out.append(fence).append(" ").append(text).append(" ").append(fence);
    }
  } else {
    const std::string_view mark = style.bold && style.italic ? "***" : style.bold ? "**" : style.italic ? "*" : "";
    out.append(mark).append(escape_inline(text)).append(mark);
  }
  if (style.strikethrough) out = "~~" + out + "~~";
  return out;
}

namespace {

// Rendered text as a link's text: a "]" that neither a backslash nor a code span holds would close
// the link early and let the page's own text spell a link ("[click](javascript:...)" quoted on a
// page, markdown-injection.pdf), so it is escaped.
std::string link_text(std::string_view rendered) {
  std::string out;
  std::size_t i = 0;
  while (i < rendered.size()) {
    const char c = rendered[i];
    if (c == '\\' && i + 1 < rendered.size()) {
      out.append(rendered.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '`') {
      // A code span runs to the next backtick run of the same length; without one the run is text.
      std::size_t run = i;
      while (run < rendered.size() && rendered[run] == '`') ++run;
      const std::string_view fence = rendered.substr(i, run - i);
      std::size_t close = rendered.find(fence, run);
      while (close != std::string_view::npos && close + fence.size() < rendered.size() &&
             rendered[close + fence.size()] == '`') {
        close = rendered.find(fence, rendered.find_first_not_of('`', close));
      }
      const std::size_t end = close == std::string_view::npos ? run : close + fence.size();
      out.append(rendered.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == ']') out += '\\';
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

bool link_target_allowed(std::string_view url) {
  const std::size_t end = url.find_first_of(":/?#");
  if (end == std::string_view::npos || url[end] != ':') return true;  // no scheme: relative
  const std::string scheme = zyvocr::base::unicode::asciiLowercased(url.substr(0, end));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string apply_link(std::string_view rendered, std::string_view url) {
  if (!link_target_allowed(url)) return std::string(rendered);
  const bool bracketed = url.find_first_of(" \t()") != std::string_view::npos;
  std::string out;
  out.append("[").append(link_text(rendered)).append(bracketed ? "](<" : "](").append(encode_target(url));
  out.append(bracketed ? ">)" : ")");
  return out;
}

std::vector<const types::TextItem*> items_in_reading_order(const types::ProjectedLine& line) {
  std::vector<const types::TextItem*> kept;
  for (const types::TextItem& item : line.items) {
    if (!is_blank_item(item)) kept.push_back(&item);
  }
  // Equal x keeps line order in both directions: a descending sort swaps the operands instead of
  // reversing an ascending one.
  std::stable_sort(kept.begin(), kept.end(), [&](const types::TextItem* a, const types::TextItem* b) {
    return line.rtl ? zyvocr::base::numeric::totalOrderLess(b->x, a->x) : zyvocr::base::numeric::totalOrderLess(a->x, b->x);
  });
  return kept;
}

std::string render_line_inline(const types::ProjectedLine& line) {
  if (const auto display = display_formula(line)) return render_display_formula(*display);
  if (const auto style = line_uniform_style(line.items)) {
    const std::string text = paragraphs::collapse_whitespace(line.text);
    return text.empty() ? text : render_span(text, *style);
  }
  return render_units(line, false).value_or(std::string());
}

std::optional<std::string> render_line_inline_continuing_link(const types::ProjectedLine& line) {
  if (display_formula(line) || line_uniform_style(line.items)) return std::nullopt;
  return render_units(line, true);
}

namespace {

std::optional<std::string> render_units(const types::ProjectedLine& line, bool continues_link) {
  const std::vector<const types::TextItem*> kept = items_in_reading_order(line);
  if (kept.empty()) return continues_link ? std::nullopt : std::optional(paragraphs::collapse_whitespace(line.text));
  std::vector<Unit> units;
  for (const types::TextItem* item : kept) {
    const InlineStyle style = item_style(*item);
    for (const LinkedPiece& piece : linked_pieces(*item)) units.push_back({piece, style});
  }

  std::string result;
  bool opened = false;
  std::size_t begin = 0;
  while (begin < units.size()) {
    const Unit& first = units[begin];
    std::size_t end = begin + 1;
    while (end < units.size() && units[end].style == first.style && same_link(units[end].piece.link, first.piece.link)) {
      ++end;
    }
    std::string run_text;
    for (std::size_t k = begin; k < end; ++k) {
      if (units[k].piece.glued && k > begin) {
        run_text.append(units[k].piece.text);
      } else {
        append_with_space(run_text, units[k].piece.text);
      }
    }
    const std::string text = paragraphs::collapse_whitespace(run_text);
    std::string rendered;
    if (first.piece.link && link_target_allowed(*first.piece.link)) {
      const LinkText parts = split_link_punctuation(text, *first.piece.link);
      const auto span = [&](std::string_view part) { return part.empty() ? std::string() : render_span(part, first.style); };
      std::string link = apply_link(render_span(parts.words, first.style), *first.piece.link);
      if (begin == 0 && continues_link) {
        if (!parts.before.empty()) return std::nullopt;
        link.erase(0, 1);
        opened = true;
      }
      rendered = span(parts.before) + link + span(parts.after);
    } else {
      rendered = render_span(text, first.style);
    }
    if (first.piece.glued) {
      result.append(rendered);
    } else {
      append_with_space(result, rendered);
    }
    begin = end;
  }
  if (continues_link && !opened) return std::nullopt;
  return result;
}

}  // namespace

void append_inline_continuation(std::string& accumulated, std::string_view plain, std::string_view rendered) {
  paragraphs::dehyphenate_join(accumulated, paragraphs::collapse_whitespace(plain), rendered);
}

}  // namespace quorrel::markdown_layout::inline_md
