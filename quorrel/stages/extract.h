// The parse's extraction step over the open document.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quorrel/extract/driver.h"

namespace quorrel::stages {

struct ExtractRequest {
  std::optional<std::vector<std::uint32_t>> target_pages;  // absent: every page
  std::uint64_t max_pages = 0;
  bool markdown_links = false;
  const glyph_resolver::GlyphResolver* resolver = nullptr;
  extract::ExtractOptions options;
};

// extract::extract_pages_and_images with the request's values. Called while the PDFium lock is
// held; throws QuorrelError as extraction does.
extract::ExtractedPages extract(const pdfium::Document& document, const ExtractRequest& request);

}  // namespace quorrel::stages
