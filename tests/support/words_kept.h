// How much of a PDF's text a conversion keeps: the words pdftotext reads from the PDF against the
// words a reader sees in the conversion's Markdown, rendered by cmark-gfm (GitHub's tables and
// strikethrough, raw HTML kept). Words are lower-cased runs of letters, marks and numbers, counted
// with multiplicity. Running headers and footers and line-end hyphens are taken out of pdftotext's
// side first, since a good conversion drops or joins them: lines at a page's top or bottom that
// repeat there on two or more pages with their digits folded, and bare "[Page] N [of M]" lines.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::testing {

using WordCounts = std::map<std::string, std::size_t>;

WordCounts countWords(std::string_view text);

// pdftotext's words of the PDF (reading order, not layout), chrome and line-end hyphens out;
// nothing when pdftotext is missing or fails.
std::optional<WordCounts> pdftotextWords(const std::filesystem::path& pdf);

// The words of the pages' texts, chrome and line-end hyphens out as for pdftotext's.
WordCounts pageTextWords(const std::vector<std::string>& pageTexts);

// cmark-gfm's HTML of the Markdown; nothing when cmark-gfm is missing or fails.
std::optional<std::string> markdownToHtml(std::string_view markdown);

// The text a reader sees in HTML: tags taken out, entities decoded, and the numbers of ordered
// list items written before them.
std::string htmlText(std::string_view html);

// The elements of HTML with this tag name ("li", "td"): opening tags, with or without attributes.
int countTags(std::string_view html, std::string_view tag);
// The headings of any level.
int countHeadings(std::string_view html);

struct WordsKept {
  std::size_t total = 0;  // the reference's words
  std::size_t kept = 0;   // of those, the ones the conversion also holds
  WordCounts lost;        // the reference's words the conversion lacks, with how many lack
  double share() const { return total == 0 ? 1.0 : static_cast<double>(kept) / static_cast<double>(total); }
};

WordsKept wordsKept(const WordCounts& reference, const WordCounts& got);

// The lost words as "word" or "word×n", space-separated, for a failure message.
std::string describe(const WordCounts& words);

}  // namespace zyvocr::testing
