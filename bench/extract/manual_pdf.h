// The extraction benchmark's own document: a deterministic manual of born-digital pages set in
// embedded DejaVu fonts.
#pragma once

#include <string>

namespace zyvocr::bench {

// `pages` Letter pages: a bold heading (TrueType with a ToUnicode map), two columns of body text
// (TrueType with a ToUnicode map), on every third page a right-aligned price table, on every
// fourth a note set in a TrueType font without ToUnicode, and a centred page number at the foot.
std::string manualPdf(int pages);

}  // namespace zyvocr::bench
