#include "quorrel/markdown_layout/tables/prose.h"

#include <variant>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/tables/value_label.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

constexpr std::size_t kSentenceWords = 3;  // fewer words make a label ("Total:", "Continued")

bool filled(std::string_view text) { return !unicode::trimWhiteSpace(text).empty(); }

bool begins_lower_case(std::string_view text) {
  const auto c = paragraphs::first_char(unicode::trimLeading(text, unicode::isWhiteSpace));
  return c && paragraphs::is_lowercase_start(*c);
}

}  // namespace

bool continues_sentence(std::string_view left, std::string_view right) {
  const auto end = paragraphs::last_char(unicode::trimTrailing(left, unicode::isWhiteSpace));
  return end && (is_letter(*end) || *end == U',') && begins_lower_case(right);
}

bool row_reads_as_prose(std::span<const std::string_view> cells) {
  std::size_t cuts = 0;
  std::size_t inside = 0;
  std::string_view last;
  bool last_cut_inside = false;
  for (const std::string_view cell : cells) {
    if (!filled(cell)) continue;
    if (!last.empty()) {
      ++cuts;
      last_cut_inside = continues_sentence(last, cell);
      if (last_cut_inside) ++inside;
    }
    last = cell;
  }
  if (cuts == 0) return false;
  return 2 * inside > cuts || (last_cut_inside && paragraphs::ends_broken_word(last));
}

bool reads_as_sentence(std::string_view text) {
  const std::vector<std::string_view> words = white_space_words(text);
  if (words.size() < kSentenceWords) return false;
  const auto end = paragraphs::last_char(words.back());
  if (!end || !(*end == U'.' || *end == U'!' || *end == U'?' || *end == U':')) return false;
  std::size_t lower = 0;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (begins_lower_case(words[i])) ++lower;
  }
  return 2 * lower >= words.size() - 1;
}

std::size_t filled_count(std::span<const std::string_view> cells) {
  std::size_t count = 0;
  for (const std::string_view cell : cells) {
    if (filled(cell)) ++count;
  }
  return count;
}

bool run_reads_as_prose(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return false;
  std::vector<std::vector<blocks::Cell>> rows;
  if (table->header) rows.push_back(*table->header);
  rows.insert(rows.end(), table->rows.begin(), table->rows.end());
  return rows_read_as_prose(rows);
}

}  // namespace quorrel::markdown_layout::tables
