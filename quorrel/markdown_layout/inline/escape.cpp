#include "quorrel/markdown_layout/inline/escape.h"

#include <optional>

#include "base/unicode/convert.h"
#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

namespace unicode = zyvocr::base::unicode;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A formula as written: its own backslashes and everything else kept, a "<" that would open a
// tag followed by one space.
void append_math(std::string& out, std::string_view formula) {
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (formula[i] == '<' && opens_html_tag(formula, i)) {
      out += kMathTagGuard;
    } else {
      out += formula[i];
    }
  }
}

void append_plain_escaped(std::string& out, std::string_view run) {
  std::optional<char32_t> previous;
  std::size_t i = 0;
  while (i < run.size()) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(run, i);
    if (c == U'*' || c == U'\\' || (c == U'<' && opens_html_tag(run, start))) {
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

}  // namespace

bool opens_html_tag(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '<') return false;
  const char next = text[at + 1];
  return is_ascii_letter(next) || next == '/' || next == '!' || next == '?';
}

std::string escape_inline(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const MathRun& run : math_runs(text)) {
    if (run.math) {
      append_math(out, run.text);
    } else {
      append_plain_escaped(out, run.text);
    }
  }
  return out;
}

std::string escape_tag_openers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const MathRun& run : math_runs(text)) {
    if (run.math) {
      append_math(out, run.text);
      continue;
    }
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      if (opens_html_tag(run.text, i)) out += '\\';
      out += run.text[i];
    }
  }
  return out;
}

}  // namespace quorrel::markdown_layout::inline_md
