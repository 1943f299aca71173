// Opening the parse's document: loading it in PDFium and turning the pages the settings correct.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "pdfium/pdfium.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::stages {

// Turns pages in list order: 90, 180 and 270 add 3, 2 and 1 quarter turns to the page's rotation
// (so 90 turns it a quarter counter-clockwise); 0 and page numbers outside 1..page count change
// nothing. Throws QuorrelError: "invalid config: page_orientation_corrections: page P has angle A;
// expected 0, 90, 180 or 270" for any other angle, "PDF error: ..." when a page does not load.
void apply_orientation(const pdfium::Document& document,
                       std::span<const config::PageOrientationCorrection> corrections);

// The document of a path or of bytes (which must outlive it), with the corrections applied.
// Called while `library` (the PDFium lock) is held. Throws QuorrelError; nothing stays open then.
pdfium::Document open(const pdfium::Library& library, const types::PdfInput& input,
                      const std::optional<std::string>& password,
                      std::span<const config::PageOrientationCorrection> corrections);

}  // namespace quorrel::stages
