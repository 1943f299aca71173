/*
 * Joins two text pieces in place, the direction being judged on both together, so a right-to-left
 * piece can decide for a neutral target.
 */
#include "quorrel/projection/reading_order.h"

#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/bidi/bidi.h"

namespace quorrel::projection {

namespace uni = zyvocr::base::unicode;

void join_in_reading_order(std::string& target, std::string_view piece, std::string_view separator) {
  if (!bidi::is_rtl_pieces({std::string_view(target), piece})) {
    if (!separator.empty() && (target.empty() || target.back() != ' ')) target += separator;
    target += piece;
    return;
  }
  const std::string_view trimmed_piece = uni::trimTrailing(piece, uni::isWhiteSpace);
  std::string joined(trimmed_piece);
  // A blank piece adds no separator, leaving the target merely trimmed in front.
  if (!trimmed_piece.empty() && !separator.empty()) joined += separator;
  joined += uni::trimLeading(target, uni::isWhiteSpace);
  target = std::move(joined);
}

}  // namespace quorrel::projection
