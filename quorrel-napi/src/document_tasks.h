// The work behind `parse`, `isComplex` and `screenshot`: what each task does with the instance's
// parser and its input on a pool thread. Each resolves its input itself (converting what is not a
// PDF into temporary folders), holds the PDFium lock only while its document is open, and leaves no
// document open, no lock held and no temporary folder behind when it returns or throws
// (QuorrelError, or pdfium::LibraryInitFailure when PDFium cannot be loaded).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quorrel/ocr_merge/page_complexity.h"
#include "quorrel/parser/parse_result.h"
#include "quorrel/parser/quorrel.h"
#include "quorrel/screenshots/screenshots.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel_napi {

// Every stage of the pipeline over the document, with the configured page selection and limit;
// each finished page goes to `sink` (the result's pages then stay empty) when there is one.
quorrel::parser::ParseResult parse_document(const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
                                            const quorrel::parser::Quorrel::PageSink& sink = {});

// The complexity of every extracted page, each with its layout figures, in page order; no OCR, no
// Markdown, no image written. A page whose complexity cannot be measured fails the call, or, with
// continueOnPageError, is left out after a "[quorrel] complexity failed on page" line. Writes the
// extract, complexity and layout timing lines unless quiet.
std::vector<quorrel::ocr_merge::PageComplexityStats> measure_complexity(const quorrel::parser::Quorrel& parser,
                                                                        quorrel::types::PdfInput input);

// The pages (every page when absent) rendered as the configuration says; any page that cannot be
// rendered fails the call, whatever continueOnPageError says. Text-only formats are refused, and a
// converted input is announced on standard error unless quiet.
std::vector<quorrel::screenshots::ScreenshotResult> take_screenshots(
    const quorrel::parser::Quorrel& parser, quorrel::types::PdfInput input,
    const std::optional<std::vector<std::uint32_t>>& pages);

}  // namespace quorrel_napi
