// `ParseResult`: what one parse gives back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/document_metadata/document_metadata.h"
#include "quorrel/screenshots/screenshots.h"
#include "quorrel/types/image.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"
#include "quorrel/types/xfa_packet.h"

namespace quorrel::parser {

using screenshots::ScreenshotResult;

struct ParseResult {
  std::uint32_t total_pages = 0;  // the document's page count
  std::vector<types::ParsedPage> pages;        // in extraction order
  std::vector<types::PageError> page_errors;   // the pages extraction (or OCR) skipped
  // With Markdown output the pages' Markdown joined by a rule, else their texts by a blank line.
  std::string text;
  std::vector<types::OutlineTarget> outline;   // the outline used for headings
  std::vector<types::ExtractedImage> images;  // with `path` once written
  std::uint32_t image_error_count = 0;
  std::optional<std::int32_t> form_type;  // only when form fields are extracted
  // The document information entries; an empty value counts as absent.
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::vector<ScreenshotResult> screenshots;  // with extract_screenshots, in page order
  // With extract_document_metadata, for an input that needed no conversion.
  std::optional<document_metadata::DocumentMetadata> doc_meta;
  // With extract_xfa_packets, in the form's order.
  std::optional<std::vector<types::XfaPacket>> xfa_packets;
};

}  // namespace quorrel::parser
