// `Quorrel`: the document parser. It owns one configuration and runs a document through the fixed
// order of stages: choose the OCR engine, repair orphaned form widgets (with form fields on), open
// the PDF under the PDFium lock (turning corrected pages), read its facts and raw-file forensics,
// extract the target pages, measure their complexity, take screenshots, release the lock,
// recognise the pages that need OCR in a sliding window, filter text, project it into lines,
// measure layout complexity, build blocks and Markdown (or join the text), point duplicate images'
// references at the image they repeat, turn recognised boxes back and write image files. It also
// measures complexity alone (triage without a parse) and renders screenshots alone, from the same
// steps the parse takes.
// Immutable after construction; any number of parses may run on one parser at once, meeting only at
// the PDFium lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/conversion/resolve.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"
#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr_merge/ocr_pool.h"
#include "quorrel/ocr_merge/page_complexity.h"
#include "quorrel/parser/parse_result.h"
#include "quorrel/screenshots/screenshots.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/page.h"

namespace quorrel::parser {

class SessionDocument;

class Quorrel {
 public:
  // How one extracted page's complexity is measured (stages::page_complexity unless a test says
  // otherwise). Called while the PDFium lock is held; throws QuorrelError.
  using PageComplexity = std::function<ocr_merge::PageComplexityStats(const pdfium::Document&, const types::Page&)>;

  // With QUORREL_FONT_DB_DIR set and not empty, the glyph-shape database there resolves unmapped
  // glyphs during extraction.
  explicit Quorrel(config::QuorrelConfig config);

  const config::QuorrelConfig& config() const { return config_; }

  // Absent without `target_pages`; otherwise its pages. Throws QuorrelError (Message) "invalid
  // --target-pages: " followed by the selection's error.
  std::optional<std::vector<std::uint32_t>> resolve_target_pages() const;
  // Throws QuorrelError "invalid config: image_output_dir requires extract_images = true (or
  // image_mode = embed)" when images would be written but none are extracted.
  void validate_output_config() const;

  // No engine with OCR off; else the OCR server's or Tesseract's. Never fails.
  std::shared_ptr<const ocr::OcrEngine> ocr_engine() const;

  // conversion::resolve_pdf_input with the configured password, for parsing (not screenshots).
  conversion::ResolvedInput resolve_input(types::PdfInput input) const;
  // The working input opened with the configured orientation corrections, under `library`.
  pdfium::Document open_document(const pdfium::Library& library, const types::PdfInput& input,
                                 const std::optional<std::string>& password) const;

  // Takes each finished page of a parse, in page order, as soon as no later stage needs it, so that
  // a caller converting pages as they come never holds the whole document twice. Such a page keeps
  // only what the parse's result reports: its reading-order lines and tree are made only when a
  // stage needs them (layout, layout complexity).
  using PageSink = std::function<void(types::ParsedPage&&)>;

  // The stages in order over an input resolve_input gave. `target_pages` absent means every page;
  // at most `max_pages` are extracted; `outline`, when given, is used instead of the document's.
  // With `session`, a batch session's document kept open, that document is read (and its OCR
  // pages rendered from it) instead of opening `resolved` again, and it stays open.
  // With a `sink` the pages go to it and the result's `pages` stay empty. A page leaves the parse
  // once it is projected, or, when the pages are laid out (Markdown, blocks), once it is laid out.
  // Throws QuorrelError, or pdfium::LibraryInitFailure when PDFium cannot load; every document is
  // closed and the PDFium lock free by then (image files written before a failure to write one stay;
  // pages handed to the sink before a failure stay with it).
  ParseResult parse_resolved(const conversion::ResolvedInput& resolved,
                             const std::optional<std::vector<std::uint32_t>>& target_pages, std::uint64_t max_pages,
                             std::optional<std::vector<types::OutlineTarget>> outline = std::nullopt,
                             SessionDocument* session = nullptr, const PageSink& sink = {}) const;

  // One whole parse: the output check, the page selection, the input's resolution, then
  // parse_resolved with `max_pages`.
  ParseResult parse(types::PdfInput input) const;

  // The complexity of every extracted page of `input` (resolved for parsing), each with its layout
  // figures, in page order; no OCR, Markdown or images. Measured as parses measure it: a page whose
  // complexity cannot be measured fails the call, or, with continue_on_page_error, is left out after
  // a "[quorrel] complexity failed on page" line. Writes the extract, complexity and layout timing
  // lines unless quiet. Throws QuorrelError, or pdfium::LibraryInitFailure when PDFium cannot load.
  std::vector<ocr_merge::PageComplexityStats> measure_complexity(types::PdfInput input) const;

  // The pages of `input` (every page when absent) rendered as the configuration says, the input
  // resolved for rendering; a converted input is announced on standard error unless quiet. A page
  // that cannot be rendered fails the call unless `continue_on_page_error`. Throws QuorrelError, or
  // pdfium::LibraryInitFailure when PDFium cannot load.
  std::vector<screenshots::ScreenshotResult> render_screenshots(types::PdfInput input,
                                                                const std::optional<std::vector<std::uint32_t>>& pages,
                                                                bool continue_on_page_error) const;

  // Pages the caller extracted itself: projected, laid out (blocks and Markdown as the settings ask)
  // and joined, nothing else (no OCR, filters, complexity or images); `total_pages` is their count.
  ParseResult parse_from_pages(std::vector<types::Page> pages, std::vector<types::OutlineTarget> outline) const;

  // Replaces how page complexity is measured (tests make it fail on chosen pages).
  void set_page_complexity(PageComplexity page_complexity) { page_complexity_ = std::move(page_complexity); }
  // Shown every parse's recognition outcomes, in page order, before they are merged (probes print
  // what recognition gave each page).
  using OcrObserver = std::function<void(std::span<const ocr_merge::PageOcrOutcome>)>;
  void set_ocr_observer(OcrObserver observer) { ocr_observer_ = std::move(observer); }

 private:
  config::QuorrelConfig config_;
  std::shared_ptr<const glyph_resolver::GlyphResolver> glyph_resolver_;
  PageComplexity page_complexity_;
  OcrObserver ocr_observer_;
};

}  // namespace quorrel::parser
