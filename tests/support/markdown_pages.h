// The Markdown of each page of a file under tests/data, parsed as a Markdown parse runs (no
// recognition), for tests that judge whole conversions.
#pragma once

#include <string>
#include <vector>

#include "quorrel/parser/quorrel.h"
#include "tests/support/testdata.h"

namespace zyvocr::testing {

inline std::vector<std::string> markdownPages(const std::string& file) {
  quorrel::config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  config.output_format = quorrel::config::OutputFormat::Markdown;
  const quorrel::parser::ParseResult result =
      quorrel::parser::Quorrel(config).parse(quorrel::types::PdfPath{testData(file).string()});
  std::vector<std::string> pages;
  for (const quorrel::types::ParsedPage& page : result.pages) pages.push_back(page.markdown);
  return pages;
}

}  // namespace zyvocr::testing
