/*
 * Builds the text that tells a reader which page passed which limit, with the figures taken from
 * the limit constants so that the message follows a change to them.
 */
#include "pdfium/page_limits.h"

namespace quorrel::pdfium {

std::string page_limit_message(PageLimit limit, int index, std::string_view where) {
  // The index is widened before 1 is added, so the largest int cannot overflow; index 0 reads as
  // "page 1".
  const std::string page = "page " + std::to_string(static_cast<long long>(index) + 1) +
                           (where.empty() ? std::string() : " in " + std::string(where));
  switch (limit) {
    case PageLimit::contentBytes:
      // Shifting right by 20 divides by 1,048,576: 67,108,864 bytes become 64.
      return "The content of " + page + " is larger than the limit of " + std::to_string(kMaxPageContentBytes >> 20) +
             " MiB.";
    case PageLimit::formUses:
      return "The content of " + page + " draws forms more than the limit of " + std::to_string(kMaxPageFormUses) +
             " times.";
    case PageLimit::drawingRuns:
      return "Drawing " + page + " runs Type3 glyphs and forms more than the limit of " +
             std::to_string(kMaxPageDrawingRuns) + " times.";
    case PageLimit::textCharacters:
      return "The text of " + page + " is longer than the limit of " + std::to_string(kMaxPageTextCharacters) +
             " characters.";
  }
  // Reached when `limit` holds none of the four enumerators; the text is then empty.
  return {};
}

}  // namespace quorrel::pdfium
