// The born-digital PDFs of the shared test data that the extraction bench and the benches built on
// its corpus read besides their generated manuals.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zyvocr::bench {

// camelot/*.pdf in name order, then ocrmypdf/tagged.pdf, each when present under `testdata`.
std::vector<std::string> sharedBornDigitalPdfs(const std::filesystem::path& testdata);

}  // namespace zyvocr::bench
