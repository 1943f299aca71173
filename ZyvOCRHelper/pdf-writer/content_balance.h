// Whether a page's content leaves no graphics state, text object or marked-content sequence open
// and nests at most 256 levels deep, so that the export may wrap it in a new graphics-state pair
// and draw an overlay after it (or replace it). Form XObjects the page draws are not entered.
#pragma once

#include <string_view>

class QPDFObjectHandle;

namespace zyvocr::ZyvOCRPdfContentBalance {

// The deepest nesting of "q" and of marked-content sequences a page may reach.
inline constexpr long long maximumNesting = 256;

// The page dictionary's content streams, decoded and joined, scanned as one.
bool allowsOverlay(const QPDFObjectHandle& page);
// The same test over content bytes.
bool contentAllowsOverlay(std::string_view content);

}  // namespace zyvocr::ZyvOCRPdfContentBalance
