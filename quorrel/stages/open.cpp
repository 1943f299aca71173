/*
 * Loads a PDF from a path or from bytes, then applies the configured page rotations before the
 * caller gets the document. `open` does the loading and hands the result to `apply_orientation`,
 * which loads each page to be corrected and changes its rotation in place. PDFium errors from
 * either step are rethrown as QuorrelError, so callers handle one exception type.
 */
#include "quorrel/stages/open.h"

#include <string>
#include <variant>

#include "quorrel/error/error.h"

namespace quorrel::stages {

namespace {

// Quarter turns clockwise that make a counter-clockwise correction of `angle` degrees.
std::optional<int> quarter_turns(std::uint16_t angle) {
  // PDFium counts rotation in clockwise quarter turns, so a counter-clockwise turn of 90 becomes
  // 360 - 90 = 270 clockwise, which is 3. Zero is not handled here: it gives nullopt like an
  // unsupported angle, so the caller must skip it first.
  switch (angle) {
    case 90: return 3;
    case 180: return 2;
    case 270: return 1;
    default: return std::nullopt;
  }
}

}  // namespace

void apply_orientation(const pdfium::Document& document,
                       std::span<const config::PageOrientationCorrection> corrections) {
  const int count = document.page_count();
  for (const config::PageOrientationCorrection& correction : corrections) {
    if (correction.angle == 0) continue;
    const std::optional<int> turns = quarter_turns(correction.angle);
    // The angle is checked before the page number, so an unsupported angle throws even for a page
    // the document does not have. Corrections earlier in the list have already been applied by
    // then.
    if (!turns) {
      throw error::QuorrelError(error::QuorrelError::Kind::InvalidConfig,
                                "page_orientation_corrections: page " + std::to_string(correction.page) +
                                    " has angle " + std::to_string(correction.angle) +
                                    "; expected 0, 90, 180 or 270");
    }
    // Page numbers are 1-based. Clamping a negative count to 0 keeps the unsigned cast from
    // turning it into a huge upper bound.
    if (correction.page < 1 || correction.page > static_cast<std::uint32_t>(std::max(count, 0))) continue;
    try {
      pdfium::Page page = document.page(static_cast<int>(correction.page - 1));
      // The turns add to the rotation the page already has: a page at 1 corrected by 90 becomes (1
      // + 3) % 4 = 0. A page listed twice is therefore turned twice.
      page.set_rotation((page.rotation() + *turns) % 4);
    } catch (const pdfium::PdfiumError& e) {
      throw error::QuorrelError(e);
    }
  }
}

pdfium::Document open(const pdfium::Library& library, const types::PdfInput& input,
                      const std::optional<std::string>& password,
                      std::span<const config::PageOrientationCorrection> corrections) {
  std::optional<pdfium::Document> document;
  try {
    if (const auto* path = std::get_if<types::PdfPath>(&input)) {
      document.emplace(library.load_document(path->path, password));
    } else {
      document.emplace(library.load_document_from_bytes(std::string_view(std::get<types::PdfBytes>(input).bytes),
                                                        password));
    }
  } catch (const pdfium::PdfiumError& e) {
    throw error::QuorrelError(e);
  }
  // A failure here drops the document, which closes it.
  apply_orientation(*document, corrections);
  // The explicit move is needed because `*document` is an lvalue inside the optional and would
  // otherwise be copied.
  return std::move(*document);
}

}  // namespace quorrel::stages
