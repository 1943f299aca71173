// The generated pages whose text is known exactly, shared by the recognition benchmarks: dense
// lines of ordinary words and figures in 9-point Helvetica, different on every page, as a vector
// PDF that poppler renders into page images.
#pragma once

#include <string>
#include <vector>

namespace zyvocr::bench {

// The lines of page `page` (from 0).
std::vector<std::string> knownTextPageLines(int page);
// Those lines joined with "\n".
std::string knownTextPageText(int page);
// A PDF of `pageCount` Letter pages drawing those lines.
std::string knownTextPdf(int pageCount);

}  // namespace zyvocr::bench
