// A book set by pdfTeX in TeX's bitmap fonts: the Cork-encoded EC fonts as 600-dpi PK bitmaps,
// which pdfTeX embeds as Type3 fonts without ToUnicode. Extraction must read its words (ligatures
// included) and triage must count them.
#pragma once

#include <optional>
#include <string>

#include "base/tempfile/tempfile.h"

namespace zyvocr::bench {

// Writes the book of `pages` pages (one chapter heading and six paragraphs each) into `dir` and
// returns its path; none when pdflatex is missing or fails.
std::optional<std::string> pdftexBook(const zyvocr::base::tempfile::TempDir& dir, int pages);

}  // namespace zyvocr::bench
