/*
 * Judges lines by their text, item fonts and neighbours: captions, credits, contents titles and
 * entries, section numbers and bold headings. The two heading tests turn a line down at the first
 * rule it breaks, going from its text and fonts to whether it reads on from the line before. The
 * contents test for a page reads its lines in order and gathers Arabic and Roman entries. Nothing
 * is kept between calls, and the one side effect is a trace line for a refused run-in. Text is
 * UTF-8 and is decoded where characters are counted or walked.
 */
#include "quorrel/markdown_layout/headings/text_tests.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "base/trace/switches.h"
#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/flags/flags.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/markdown_layout/paragraphs/flow.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/words.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::headings {
namespace {

namespace unicode = zyvocr::base::unicode;

// Compared as whole words without regard to ASCII case, after the trailing space of entries such
// as "Fig " is cut. A form with a full stop needs its own entry: "Fig." is listed, "Figure." is
// not.
constexpr std::array<std::string_view, 17> kCaptionWords = {
    "Figure", "Figures", "Fig.",   "Fig ",  "Table", "Tables", "Tab.",      "Tab ",   "Equation",
    "Eq.",    "Eq ",     "Scheme", "Chart", "Plate", "Photo",  "Algorithm", "Listing"};
// Matched at the start of the text without regard to ASCII case. The colon is part of the prefix,
// so "Notes:" matches and "Notes on method" does not.
constexpr std::array<std::string_view, 13> kAttributionPrefixes = {
    "Source:",        "Sources:", "Note:",  "Notes:",       "Adapted from", "Reproduced from", "Reprinted from",
    "Image:",         "Image source:", "Photo:", "Photo credit:", "Credit:", "Caption:"};
constexpr std::array<std::string_view, 8> kTocTitles = {"toc",           "index",           "contents",
                                                        "list of tables", "list of figures", "table of content",
                                                        "table of figures", "table of contents"};
// The first label that fits is removed and the search ends, so a longer form must stand before a
// shorter one it begins with. With "Sec" ahead of "Sec.", the text "Sec. 2.1" would leave ". 2.1",
// which is no section number.
constexpr std::array<std::string_view, 9> kSectionLabels = {"§", "Sec.", "Sec", "Chapter", "Chap.",
                                                            "Chap", "Ch.", "Ch", "Part"};

// Counted in code points, not bytes, so accented letters do not shorten the limit. A text of
// exactly 80 is still accepted.
constexpr std::size_t kMaxHeadingChars = 80;

// Only ASCII letters are folded, which leaves the byte length unchanged, so texts of different
// sizes can be told apart before any lowering.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && unicode::asciiLowercased(a) == unicode::asciiLowercased(b);
}

bool istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

// Accepts ASCII digits alone, which the subtraction of '0' in toc_entry_arabic_number relies on.
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_alphabetic(char32_t c) { return unicode::isAlphabetic(c); }
bool is_roman_letter(char32_t c) {
  // The range check must come before the cast to char. Without it U+0143 would be cut to 0x43 and
  // pass as the letter C.
  return c < 0x80 && std::string_view("CDILMVXcdilmvx").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trim(std::string_view text) { return unicode::trimWhiteSpace(text); }
std::string_view trim_start(std::string_view text) { return unicode::trimLeading(text, unicode::isWhiteSpace); }

std::size_t count_alphabetic(std::u32string_view chars) {
  return static_cast<std::size_t>(std::count_if(chars.begin(), chars.end(), is_alphabetic));
}

// Walks back from `end` (exclusive) over white space and full stops: the length of the title up to
// the first other character, inclusive, when at least one white-space character was passed.
std::optional<std::size_t> title_before_leader(std::u32string_view chars, std::size_t end) {
  bool passed_space = false;
  std::size_t i = end;
  while (i > 0 && (unicode::isWhiteSpace(chars[i - 1]) || chars[i - 1] == U'.')) {
    passed_space = passed_space || unicode::isWhiteSpace(chars[i - 1]);
    --i;
  }
  // Dots alone do not part a title from its number, so "Introduction.12" has no title here. The
  // length returned can be 0 when nothing but spaces and dots comes before the number, and callers
  // have to allow for that.
  if (!passed_space) return std::nullopt;
  return i;
}

// An entry ending in a Roman page number of 2 to 6 letters after a title of at least 5 letters.
bool is_roman_toc_entry(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(trim(text));
  std::size_t k = 0;
  while (k < chars.size() && is_roman_letter(chars[chars.size() - 1 - k])) ++k;
  // Counting from the end, "Preface ..... vii" gives k = 3 and a title of seven letters. A lone
  // Roman letter is refused, and so is a text made up of nothing but the numeral.
  if (k < 2 || k > 6 || k == chars.size()) return false;
  const auto title = title_before_leader(chars, chars.size() - k);
  return title && count_alphabetic(std::u32string_view(chars).substr(0, *title)) >= 5;
}

// True for section-number items such as "2." or "(3)", and also for a blank item, since all_of
// holds for an empty text. Such items need not be bold, but they do not count as bold text either.
bool is_bold_ignorable(const types::TextItem& item) {
  const std::string_view t = trim(item.text);
  return std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '.'; });
}

// A label followed by a sentence run into the same line ('Methods. We sampled three sites across
// two seasons'): after the first ". " (else the first ": "), unless what stands before it is a
// section number, a capital starting at least three words in a line of more than 50 characters, or
// at least two words in a line broken by a hyphen.
bool is_run_in(std::string_view t) {
  std::size_t at = t.find(". ");
  // The colon is tried only when there is no ". " at all. In "3. Results: We sampled" the break is
  // therefore at 1, the "3" before it is a section number, and the colon is never looked at.
  if (at == std::string_view::npos) at = t.find(": ");
  if (at == std::string_view::npos) return false;
  const std::string_view rest = trim(t.substr(at + 2));
  // The test for an empty rest must come before front(), which is undefined on an empty view.
  if (is_section_number_prefix(t.substr(0, at)) || rest.empty() || rest.front() < 'A' || rest.front() > 'Z') {
    return false;
  }
  const std::size_t words = tables::white_space_words(rest).size();
  const bool ends_hyphen = t.ends_with('-');
  const std::size_t length = unicode::codePointCount(t);
  const bool rejected = (words >= 2 && ends_hyphen) || (words >= 3 && length > 50);
  if (rejected && flags::DEBUG_MD) {
    // t is at most 80 characters here, so the trace shows it whole.
    zyvocr::base::trace::writeTraceLine("[MD bold-heading REJECT run-in] '" + std::string(t) +
                                        "' (pos=" + std::to_string(at) + " word_count=" + std::to_string(words) +
                                        " ends_hyphen=" + (ends_hyphen ? "true" : "false") +
                                        " len=" + std::to_string(length) + ")\n");
  }
  return rejected;
}

// The pieces of the text between runs of two spaces that are not blank; the text is cut at every
// "  " from the left, so four spaces leave an empty piece between two others.
std::size_t pieces_between_double_spaces(std::string_view t) {
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = t.find("  ", start);
    // The last piece runs to the end of the text. With a gap of three spaces the next piece starts
    // with a space, which the trim removes.
    if (!trim(t.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)).empty()) ++count;
    if (at == std::string_view::npos) return count;
    start = at + 2;
  }
}

}  // namespace

// The sign can be dropped because the ranges lie around 0 and 180. Text set upside down counts as
// upright, and a NaN rotation does not, since it fails each comparison.
bool is_upright_item(const types::TextItem& item) {
  const float r = std::fmod(std::fabs(item.rotation), 360.0f);
  return (r >= 0.0f && r < 5.0f) || (r >= 175.0f && r <= 185.0f) || (r >= 355.0f && r <= 360.0f);
}

bool is_upright_line(const types::ProjectedLine& line) {
  // A line without items counts as upright.
  return std::all_of(line.items.begin(), line.items.end(), is_upright_item);
}

// Splits the text into a leading word of letters and full stops and the rest, then asks for a
// number at the start of the rest and a listed word before it. "Fig.3" splits into "Fig." and "3"
// even without a space.
bool is_caption_line(std::string_view text) {
  const std::string_view s = trim_start(text);
  std::size_t i = 0;
  std::size_t word_end = 0;
  while (i < s.size()) {
    const auto c = unicode::decodeUTF8(s, i);
    if (!c || (*c != U'.' && !is_alphabetic(*c))) break;
    // Set only after a character is accepted, because decoding has already moved i past the one
    // that ends the word. A malformed byte ends the word too.
    word_end = i;
  }
  const std::string_view word = s.substr(0, word_end);
  const std::string_view rest = trim_start(s.substr(word_end));
  if (rest.empty()) return false;
  const char first = rest.front();
  // Roman numerals are recognised by a capital first letter, and a bracket must be followed by a
  // digit: "Eq (4)" passes, "Figure (a)" does not.
  const bool numbered = is_digit(static_cast<unsigned char>(first)) ||
                        std::string_view("CILVX").find(first) != std::string_view::npos ||
                        (first == '(' && rest.size() > 1 && is_digit(static_cast<unsigned char>(rest[1])));
  if (!numbered) return false;
  return std::any_of(kCaptionWords.begin(), kCaptionWords.end(), [&](std::string_view w) {
    return iequals(word, unicode::trimTrailing(w, unicode::isWhiteSpace));
  });
}

bool is_attribution_line(std::string_view text) {
  const std::string_view s = trim_start(text);
  return std::any_of(kAttributionPrefixes.begin(), kAttributionPrefixes.end(),
                     [&](std::string_view p) { return istarts_with(s, p); });
}

bool is_toc_title(std::string_view text) {
  std::string_view t = trim(text);
  while (t.ends_with(':')) t.remove_suffix(1);
  // A text of colons alone is used up by the loop above.
  if (t.empty()) return false;
  return std::any_of(kTocTitles.begin(), kTocTitles.end(), [&](std::string_view title) { return iequals(t, title); });
}

std::optional<std::int32_t> toc_entry_arabic_number(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(trim(text));
  if (chars.empty()) return std::nullopt;
  std::size_t k = 0;
  while (k < chars.size() && is_digit(chars[chars.size() - 1 - k])) ++k;
  // At most four digits keep the value at or below 9999, so the sum below cannot overflow. When k
  // is the whole length, the text is a bare number without a title.
  if (k == 0 || k > 4 || k == chars.size()) return std::nullopt;
  const auto title = title_before_leader(chars, chars.size() - k);
  if (!title || *title == 0) return std::nullopt;
  // A title that itself ends in a digit is refused, so the last number is not taken for a page
  // after another number. The index is valid because a title length of 0 has already been turned
  // away.
  if (count_alphabetic(std::u32string_view(chars).substr(0, *title)) < 8 || is_digit(chars[*title - 1])) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  for (std::size_t i = chars.size() - k; i < chars.size(); ++i) {
    value = value * 10 + static_cast<std::int32_t>(chars[i] - U'0');
  }
  return value;
}

// Holds when at least four entries are found, three of them with Arabic numbers, and those numbers
// mostly rise down the page. Roman entries add to the count but not to the order, as their values
// are not read.
bool page_is_toc(const types::ParsedPage& page) {
  std::size_t entries = 0;
  std::vector<std::int32_t> numbers;
  const bool sideways = page_reads_sideways(page);
  for (const types::ProjectedLine& line : page.projected_lines) {
    // Which lines read upright depends on the whole page: on a page that reads sideways, entries
    // turned with it still count.
    if (!reads_upright(line, sideways)) continue;
    if (const auto number = toc_entry_arabic_number(line.text)) {
      ++entries;
      numbers.push_back(*number);
    } else if (is_roman_toc_entry(line.text)) {
      ++entries;
    }
  }
  // Three numbers at least also keep the divisor below from being zero.
  if (entries < 4 || numbers.size() < 3) return false;
  std::size_t rising = 0;
  // Equal numbers count as rising, since several sections may start on one page. For 3, 7, 5, 9
  // the share is 2 of 3, under 0.7.
  for (std::size_t i = 1; i < numbers.size(); ++i) rising += numbers[i] >= numbers[i - 1] ? 1u : 0u;
  return static_cast<float>(rising) / static_cast<float>(numbers.size() - 1) >= 0.7f;
}

bool is_section_number_prefix(std::string_view text) {
  std::string_view rest = trim(text);
  if (rest.empty()) return false;
  for (const std::string_view label : kSectionLabels) {
    if (!rest.starts_with(label)) continue;
    rest.remove_prefix(label.size());
    // Spaces may follow a word label but not the section sign, so "Part 2" passes and "§ 3" is
    // refused in the loop.
    if (label != "§") rest = trim_start(rest);
    // A label with nothing after it is accepted, which is why this returns before the demand for a
    // digit.
    if (rest.empty()) return true;
    break;
  }
  // A component begins at the start and after each full stop. It may open with one capital, after
  // which only digits or a full stop may come: "B2" and "A.1" pass, "AB1" and "3..1" do not. A
  // closing full stop, as in "3.", is allowed, and at least one digit must occur somewhere.
  bool component_start = true;
  bool digit_seen = false;
  for (const char c : rest) {
    if (c >= '0' && c <= '9') {
      component_start = false;
      digit_seen = true;
    } else if (c == '.' && !component_start) {
      component_start = true;
    } else if (c >= 'A' && c <= 'Z' && component_start) {
      component_start = false;
    } else {
      return false;
    }
  }
  return digit_seen;
}

float alpha_ratio(std::string_view text) {
  std::size_t letters = 0;
  std::size_t visible = 0;
  for (const char32_t c : unicode::toCodePoints(text)) {
    if (unicode::isWhiteSpace(c)) continue;
    ++visible;
    letters += is_alphabetic(c) ? 1u : 0u;
  }
  // Blank text gives 0 instead of a division by zero, and so fails the limit of one half in the
  // heading tests.
  return visible == 0 ? 0.0f : static_cast<float>(letters) / static_cast<float>(visible);
}

// Judges a bold line by its own text and by its neighbours, either of which may be null when there
// is none. Unlike looks_like_numbered_bold_heading it makes no exception for numbers: a plain "2."
// before a bold title makes it false.
bool looks_like_bold_heading(const types::ProjectedLine& line, const types::ProjectedLine* previous,
                             const types::ProjectedLine* next) {
  const std::string_view t = trim(line.text);
  if (t.empty() || unicode::codePointCount(t) > kMaxHeadingChars) return false;
  if (is_caption_line(t) || is_attribution_line(t)) return false;
  bool any_item = false;
  for (const types::TextItem& item : line.items) {
    if (trim(item.text).empty()) continue;
    // One plain or monospaced item is enough to refuse the line, even when that item is bold as
    // well as monospaced.
    if (projection::is_mono_item(item) || !projection::is_bold_item(item)) return false;
    any_item = true;
  }
  // The run-in test comes after the length check above, which is what keeps its trace line short.
  if (!any_item || t.ends_with('.') || is_run_in(t)) return false;
  const auto first = paragraphs::first_char(t);
  if (first && paragraphs::is_lowercase_start(*first)) return false;
  if (alpha_ratio(t) < 0.5f) return false;
  // Two cells or two pieces are still a heading. Three look like a table row, whether they are
  // parted as items or by double spaces inside one item.
  if (tables::split_cells(line).size() > 2 || pieces_between_double_spaces(t) > 2) return false;
  // A line that reads on from the one above is part of that paragraph, however bold it is.
  if (previous != nullptr && paragraphs::paragraph_flow(*previous, line, false)) return false;
  // A bold line that runs on into the next one heads the text only when that line is bold too.
  if (next == nullptr || !paragraphs::paragraph_flow(line, *next, false)) return true;
  return inline_md::line_all_bold(*next);
}

// The caller may pass the text without its section number, so length and letter share are measured
// on the title. The caption check uses the line's full text, where a leading word such as "Table"
// is still present.
bool looks_like_numbered_bold_heading(const types::ProjectedLine& line, std::string_view text,
                                      const types::ProjectedLine* previous) {
  const std::string_view t = trim(text);
  if (t.empty() || unicode::codePointCount(t) > kMaxHeadingChars) return false;
  if (is_caption_line(line.text)) return false;
  // A closing full stop is accepted when it is the only stop: "Methods." passes, "We went. Then
  // came." has two and fails. Without a closing full stop the count does not matter.
  const auto stops = std::count_if(t.begin(), t.end(), [](char c) { return c == '.' || c == '!' || c == '?'; });
  if (t.ends_with('.') && stops > 1) return false;
  if (line.items.empty()) return false;
  bool any_bold = false;
  for (const types::TextItem& item : line.items) {
    if (is_bold_ignorable(item)) continue;
    if (projection::is_mono_item(item) || !projection::is_bold_item(item)) return false;
    any_bold = true;
  }
  // A line made up of numbers and brackets alone has no bold item to go by, even if the text
  // passed in looks like a title.
  if (!any_bold || alpha_ratio(t) < 0.5f) return false;
  return previous == nullptr || !paragraphs::paragraph_flow(*previous, line, false);
}

}  // namespace quorrel::markdown_layout::headings
