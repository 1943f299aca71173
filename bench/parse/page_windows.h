// The parse bench's page-window section: what a parse of a few pages costs as the file grows, and
// what a batch session costs against one parse of the whole file.
#pragma once

#include <filesystem>
#include <string>

namespace zyvocr::bench {

// Makes (once, into `cache`) pdfTeX books of 300 and 3,000 pages from the Markdown fixtures'
// generator, and times through the add-on at `addon` (run by `node`): a parse of page 1, parses of
// the first and of the last 25 pages, a batch session of 25 pages a batch and one parse of every
// page, each in a node process of its own, best of `rounds`. Prints milliseconds, peak resident
// memory and the ratios against their targets: a 25-page window costs the same (within 20 %) in
// both files; the session costs at most 1.2 times the whole parse of the 3,000-page file.
void runPageWindows(const std::string& node, const std::string& addon, int rounds, const std::filesystem::path& cache,
                    const std::filesystem::path& work);

}  // namespace zyvocr::bench
