#include "quorrel/markdown_layout/inline/escape.h"

#include <algorithm>
#include <optional>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

namespace unicode = zyvocr::base::unicode;

// An ordered-list marker is at most nine digits long.
constexpr std::size_t kMaxListNumberDigits = 9;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Bullets that fonts encode at control codes: U+0088 in Type3 fonts, and U+0095, the bullet's
// Windows code page slot read as Latin-1.
bool is_control_bullet(char32_t c) { return c == U'\u0088' || c == U'\u0095'; }

// Punctuation that is always live in Markdown text: escapes, emphasis, code spans, links and images,
// entities and strikethrough.
bool always_escaped(char32_t c) {
  return c == U'\\' || c == U'*' || c == U'`' || c == U'[' || c == U'&' || c == U'~';
}

// What a control character becomes: nothing, a space, a "-" or (kept) itself.
void append_control(std::string& out, char32_t c, bool keep_line_breaks) {
  if (is_control_bullet(c)) {
    out += '-';
  } else if (keep_line_breaks && (c == U'\n' || c == U'\t')) {
    out += static_cast<char>(c);
  } else if (unicode::isWhiteSpace(c)) {
    out += ' ';
  }
}

// A formula as written: its own backslashes and everything else kept, a "<" that would open a
// tag followed by one space, control characters as in plain text.
void append_math(std::string& out, std::string_view formula) {
  const std::string clean = without_controls(formula, false);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (opens_html_tag(clean, i)) {
      out += kMathTagGuard;
    } else {
      out += clean[i];
    }
  }
}

// TeX never needs these, and Markdown reads them as a link or image whatever surrounds them.
bool spells_link(std::string_view formula) {
  return formula.find("](") != std::string_view::npos || formula.find("![") != std::string_view::npos;
}

}  // namespace

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool opens_html_tag(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '<') return false;
  const char next = text[at + 1];
  return is_ascii_letter(next) || next == '/' || next == '!' || next == '?';
}

void append_escaped_plain(std::string& out, std::string_view run) {
  std::optional<char32_t> previous;
  std::size_t i = 0;
  while (i < run.size()) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(run, i);
    if (c && is_control(*c)) {
      append_control(out, *c, false);
      previous = c;
      continue;
    }
    if (c && (always_escaped(*c) || (*c == U'<' && opens_html_tag(run, start)))) {
      out += '\\';
    } else if (c == U'_') {
      std::size_t after = i;
      const auto next = after < run.size() ? unicode::decodeUTF8(run, after) : std::nullopt;
      const bool inside_word = previous && next && paragraphs::is_alphanumeric(*previous) &&
                               paragraphs::is_alphanumeric(*next);
      if (!inside_word) out += '\\';
    }
    out.append(run.substr(start, i - start));
    previous = c;
  }
}

std::string escape_inline(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const MathRun& run : math_runs(text)) {
    if (run.math && !spells_link(run.text)) {
      append_math(out, run.text);
    } else {
      append_escaped_plain(out, run.text);
    }
  }
  return out;
}

std::string escape_block_start(std::string_view markdown) {
  // Spaces and tabs at a block's start show nothing, and four of them would open a code block.
  markdown.remove_prefix(std::min(markdown.find_first_not_of(" \t"), markdown.size()));
  std::string out;
  if (markdown.empty()) return out;
  switch (markdown.front()) {
    case '#':
    case '>':
    case '+':
    case '-':
    case '=':
    case '|':
      out.reserve(markdown.size() + 1);
      out += '\\';
      out.append(markdown);
      return out;
    default: break;
  }
  std::size_t digits = 0;
  while (digits < markdown.size() && digits <= kMaxListNumberDigits && is_ascii_digit(markdown[digits])) ++digits;
  const bool marker = digits > 0 && digits <= kMaxListNumberDigits && digits < markdown.size() &&
                      (markdown[digits] == '.' || markdown[digits] == ')') &&
                      (digits + 1 == markdown.size() || markdown[digits + 1] == ' ' || markdown[digits + 1] == '\t');
  if (!marker) return std::string(markdown);
  out.reserve(markdown.size() + 1);
  out.append(markdown.substr(0, digits)).append("\\").append(markdown.substr(digits));
  return out;
}

std::string escape_heading(std::string_view text) {
  std::string out = escape_inline(text);
  // "# Item #" would lose its last word: a closing sequence is a run of "#" after a space (or
  // alone) at the end. A backslash before the run's last "#" keeps it text.
  const std::size_t end = out.find_last_not_of(' ');
  if (end == std::string::npos || out[end] != '#') return out;
  std::string guarded = out.substr(0, end);
  guarded += '\\';
  guarded.append(out, end);
  return guarded;
}

std::string without_controls(std::string_view text, bool keep_line_breaks) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(text, i);
    if (c && is_control(*c)) {
      append_control(out, *c, keep_line_breaks);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace quorrel::markdown_layout::inline_md
