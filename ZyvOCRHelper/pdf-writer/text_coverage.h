// Does the text a PDF page already carries (its source text) agree with what the page visibly shows
// (the recognised, visual text)? Texts are compared in a comparison form: compatibility-normalised
// (NFKC), lower-cased, and reduced to the user-perceived characters that are letters or numbers.
// Pure functions over UTF-8 strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::ZyvOCRPdfTextCoverage {

// The comparison form: extended grapheme clusters after NFKC and locale-independent lower-casing,
// keeping those whose first code point is alphabetic or has a numeric type. Each cluster is stored
// in NFC, so canonically equivalent clusters compare equal byte for byte.
std::vector<std::string> characters(std::string_view text);

// True when the needle's comparison form is non-empty and occurs in the haystack's.
bool contains(std::string_view needle, std::string_view haystack);

// True when the page's text layer disagrees with the recognised text enough to need a new one.
bool requiresRepair(std::string_view sourceText, std::string_view visualText);

// True when one recognised line is already present in the page's text.
bool containsExportedObservation(std::string_view observation, std::string_view sourceText);

// The building blocks, exposed for their tests and for the repair probe's pair matching.
// Two consecutive characters (as one NFC string) to their number of occurrences.
std::vector<std::pair<std::string, int>> pairs(const std::vector<std::string>& form);
std::string removingRenderingDottedCircles(std::string_view text);

}  // namespace zyvocr::ZyvOCRPdfTextCoverage
