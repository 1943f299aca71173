// Line handling for UTF-8 texts: line-break normalisation, splitting into lines and joining parts
// with a separator. Only "\r" and "\n" count as line breaks here (they are ASCII, so byte positions
// never split a code point), except in splitAtNewlines, which knows every Unicode newline.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::base::unicode {

// "\r\n" becomes "\n", then every remaining "\r" becomes "\n".
std::string normalizedLineBreaks(std::string_view text);
// Splits on "\n" only; an empty text is one empty line, a final "\n" gives a final empty line.
std::vector<std::string> splitOnLineFeed(std::string_view text);
// normalizedLineBreaks, then splitOnLineFeed.
std::vector<std::string> normalizedLines(std::string_view text);
// Splits at every newline character (LF, VT, FF, CR, NEL, LS, PS): each one ends a piece, so a
// CR LF pair leaves an empty piece between its two characters. An empty text is one empty piece,
// and empty pieces between breaks count. Ill-formed bytes stay in their piece.
std::vector<std::string> splitAtNewlines(std::string_view text);
// The parts with the separator between each two.
std::string joined(std::span<const std::string> parts, std::string_view separator);

}  // namespace zyvocr::base::unicode
