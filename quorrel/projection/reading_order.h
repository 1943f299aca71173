// Joining text pieces in reading order: appended in left-to-right text, put in front in
// right-to-left text, so items joined from left to right by x still read correctly.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::projection {

// Joins `piece` to `target` in place. The direction comes from quorrel::bidi::is_rtl_pieces over
// (target, piece). Left to right: the separator (empty or one character) is appended unless the
// target ends with a space (an empty target does get it), then the piece. Right to left: the
// piece without trailing white space, the separator when that piece is not empty, then the target
// without leading white space.
void join_in_reading_order(std::string& target, std::string_view piece, std::string_view separator);

}  // namespace quorrel::projection
