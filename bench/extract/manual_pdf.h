// The extraction benchmark's own document: a deterministic manual of born-digital pages set in
// embedded DejaVu fonts.
#pragma once

#include <string>

namespace zyvocr::bench {

// `pages` Letter pages: a bold heading (TrueType with a ToUnicode map), two columns of body text
// (TrueType with a ToUnicode map), on every third page a right-aligned price table, on every
// fourth a note set in a TrueType font without ToUnicode, and a centred page number at the foot.
std::string manualPdf(int pages);

// The benchmarks write their manuals from a child of themselves: building one in the measuring
// process would leave it large, and every child's peak memory starts from its parent's.
// When this process was started as `PROGRAM --write-manual PAGES PATH`, writes that manual and
// answers true (the caller then exits).
bool writeManualIfAsked(int argc, char** argv);
// Writes a `pages`-page manual to `path` through such a child.
void writeManualInChild(int pages, const std::string& path);

}  // namespace zyvocr::bench
