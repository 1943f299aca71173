// Generated PDFs of the shapes that once exhausted the strict reader and the ToUnicode repair, at
// any scale: the tests build them small and assert on growth, bench/pdf-reader builds them full
// size. Every one lies inside the strict subset.
#pragma once

#include <string>

namespace zyvocr::pdf_writer::testing {

// `pages` pages whose dictionaries hold `integersPerPage` one-digit integers in arrays of at most
// 95,000 (full size: 100 pages of 190,000, about 38 MB). With `leadingName`, every array starts
// with a name, so it is not an array of numbers only.
std::string numberHeavyDocument(int pages, int integersPerPage, bool leadingName = false);

// One page using `fonts` Type0 fonts that share one TrueType program, each with a ToUnicode map of
// its own that maps its glyphs to wrong letters. The program's cmap has `subtables` format-12
// subtables, each one group mapping the same `codesPerSubtable` codes (at most 65,535) from
// U+10000 on (full size: 256 fonts, 64 subtables of 65,535 codes, about 167 KB).
std::string sharedFontProgramDocument(int fonts, int subtables, int codesPerSubtable);
// The TrueType program of that document.
std::string sharedFontProgram(int subtables, int codesPerSubtable);

// `pages` pages that all inherit one resources dictionary, written in their parent, naming
// `xobjects` image XObjects (full size: 19,999 pages and 10,000 XObjects, about 5 MB).
std::string inheritedResourcesDocument(int pages, int xobjects);

}  // namespace zyvocr::pdf_writer::testing
