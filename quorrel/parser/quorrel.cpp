#include "quorrel/parser/quorrel.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "base/memory/memory.h"
#include "quorrel/acroform_repair/acroform_repair.h"
#include "quorrel/config/target_pages.h"
#include "quorrel/document_metadata/document_metadata.h"
#include "quorrel/error/error.h"
#include "quorrel/font_db_resolver/font_db_resolver.h"
#include "quorrel/ocr/engine_choice.h"
#include "quorrel/parser/apply_layout.h"
#include "quorrel/parser/ocr_render_options.h"
#include "quorrel/parser/parse_session_document.h"
#include "quorrel/parser/waiting_page.h"
#include "quorrel/parser/write_images.h"
#include "quorrel/stages/content_filters.h"
#include "quorrel/stages/extract.h"
#include "quorrel/stages/image_refs.h"
#include "quorrel/stages/layout_complexity.h"
#include "quorrel/stages/merge_ocr.h"
#include "quorrel/stages/ocr_window.h"
#include "quorrel/stages/open.h"
#include "quorrel/stages/outline.h"
#include "quorrel/stages/page_complexity.h"
#include "quorrel/stages/project.h"
#include "quorrel/stages/document_signals.h"
#include "quorrel/stages/rotate_back.h"
#include "quorrel/stages/xfa_packets.h"
#include "quorrel/screenshots/screenshots.h"

namespace quorrel::parser {

namespace {

using error::QuorrelError;
using Clock = std::chrono::steady_clock;

// Pages a parse hands on between two returns of the heap's free memory to the system: on the
// 3,000-page manual (bench/parse) the C library kept the pages already handed on resident while the
// JavaScript result grew beside them; a return costs tens of milliseconds there, so not every page.
constexpr std::size_t kPagesBetweenReleases = 256;

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count() * 1000.0;
}

double milliseconds_since(Clock::time_point start) { return milliseconds_between(start, Clock::now()); }

// "[quorrel] <label>: <ms with one decimal>ms<suffix>" on standard error, unless quiet.
void timing(bool quiet, const char* label, double ms, const std::string& suffix = {}) {
  if (quiet) return;
  std::fprintf(stderr, "[quorrel] %s: %.1fms%s\n", label, ms, suffix.c_str());
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::string joined_texts(const std::vector<types::ParsedPage>& pages) {
  std::string text;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += pages[i].text;
  }
  return text;
}

// Images are extracted (and may be written) when asked for, or when Markdown embeds them.
bool images_extracted(const config::QuorrelConfig& config) {
  return config.extract_images || config.image_mode == config::ImageMode::Embed;
}

bool word_boxes(const config::QuorrelConfig& config) {
  return config.emit_word_boxes || config.output_format == config::OutputFormat::Markdown || config.extract_blocks;
}

// Measured complexity: (page number, stats) in page order, for the pages whose complexity was measured.
using MeasuredComplexity = std::vector<std::pair<std::uint32_t, ocr_merge::PageComplexityStats>>;

// Everything the parse reads while it holds the PDFium lock.
struct LockedStage {
  std::uint32_t total_pages = 0;
  std::optional<std::int32_t> form_type;
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::vector<types::OutlineTarget> outline;
  extract::ExtractedPages extracted;
  ocr_merge::OcrRenderOptions render_options;
  MeasuredComplexity complexity;
  std::optional<document_metadata::DocumentMetadata> doc_meta;
  std::optional<std::vector<types::XfaPacket>> xfa_packets;
  std::vector<screenshots::ScreenshotResult> screenshots;
};

// What every extraction asks, whatever else it wants: the pages, the limit, the glyph resolver and
// whether a page's failure is kept rather than thrown.
stages::ExtractRequest extract_request(const config::QuorrelConfig& config,
                                       const std::optional<std::vector<std::uint32_t>>& target_pages,
                                       std::uint64_t max_pages, const glyph_resolver::GlyphResolver* resolver) {
  stages::ExtractRequest request;
  request.target_pages = target_pages;
  request.max_pages = max_pages;
  request.resolver = resolver;
  request.options.continue_on_page_error = config.continue_on_page_error;
  return request;
}

// Each page's complexity, measured on `document`. A page that fails is left out after a line on
// standard error when the configuration continues past page errors; otherwise the failure is thrown.
MeasuredComplexity measured_complexity(const Quorrel::PageComplexity& measure, const pdfium::Document& document,
                                       const std::vector<types::Page>& pages, const config::QuorrelConfig& config) {
  MeasuredComplexity complexity;
  for (const types::Page& page : pages) {
    try {
      complexity.emplace_back(page.pageNum, measure(document, page));
    } catch (const QuorrelError& e) {
      if (!config.continue_on_page_error) throw;
      if (!config.quiet) std::fprintf(stderr, "[quorrel] complexity failed on page %u: %s\n", page.pageNum, e.what());
    }
  }
  return complexity;
}

// The pages filtered and projected one by one, in page order, each measured page's stats given its
// layout figures; `each` then takes every projected page with its stats (null for a page whose
// complexity was not measured). An extracted page is let go of as soon as it is projected. Without
// `reading_order` the pages get no lines or reading-order tree (nothing measured needs them then).
template <typename Each>
void project_each(std::vector<types::Page> pages, MeasuredComplexity& complexity, const config::QuorrelConfig& config,
                  bool reading_order, Each each) {
  stages::apply_content_filters(pages, {config.crop_box, config.skip_diagonal_text});
  auto next = complexity.begin();
  for (types::Page& page : pages) {
    types::ParsedPage projected = stages::project_page(std::move(page), reading_order || next != complexity.end());
    ocr_merge::PageComplexityStats* stats = nullptr;
    if (next != complexity.end() && next->first == projected.pageNum) {
      next->second.layout = stages::layout_complexity(projected);
      stats = &next->second;
      ++next;
    }
    each(std::move(projected), stats);
  }
}

// Where a parse's finished pages go, one at a time and in page order: to the caller's sink, or
// into the result's page list. The document text grows with them: with Markdown output the pages'
// Markdown joined by a rule, otherwise their texts joined by a blank line.
class PageDelivery {
 public:
  PageDelivery(const Quorrel::PageSink& sink, ParseResult& result, bool markdown)
      : sink_(sink), result_(result), markdown_(markdown) {}

  void deliver(types::ParsedPage page) {
    if (delivered_++ > 0) result_.text += markdown_ ? kMarkdownPageSeparator : std::string_view("\n\n");
    result_.text += markdown_ ? page.markdown : page.text;
    if (!sink_) {
      result_.pages.push_back(std::move(page));
      return;
    }
    sink_(std::move(page));
    // What the pages handed on held (and what made them) is free now: the caller's records of
    // them may use it.
    if (delivered_ % kPagesBetweenReleases == 0) zyvocr::base::memory::releaseFreeMemory();
  }

 private:
  const Quorrel::PageSink& sink_;
  ParseResult& result_;
  bool markdown_;
  std::size_t delivered_ = 0;
};

// The raw-file facts of the input as the caller gave it. When the working document is a repaired
// copy, the given input is opened again for them, or, failing that, the working document serves.
document_metadata::DocumentMetadata metadata_of(const pdfium::Library& library, const types::PdfInput& given,
                                                const pdfium::Document& working, bool repaired,
                                                const std::optional<std::string>& password) {
  if (repaired) {
    try {
      const pdfium::Document original = stages::open(library, given, password, {});
      return document_metadata::document_metadata(given, original);
    } catch (const QuorrelError&) {
    } catch (const pdfium::PdfiumError&) {
    }
  }
  return document_metadata::document_metadata(given, working);
}

}  // namespace

Quorrel::Quorrel(config::QuorrelConfig config)
    : config_(std::move(config)),
      glyph_resolver_(font_db_resolver::font_db_resolver_from_environment()),
      page_complexity_([](const pdfium::Document& document, const types::Page& page) {
        return stages::page_complexity(document, page);
      }) {}

std::optional<std::vector<std::uint32_t>> Quorrel::resolve_target_pages() const {
  if (!config_.target_pages) return std::nullopt;
  try {
    return config::parse_target_pages(*config_.target_pages);
  } catch (const QuorrelError& e) {
    throw QuorrelError(QuorrelError::Kind::Message, "invalid --target-pages: " + e.detail());
  }
}

void Quorrel::validate_output_config() const {
  if (config_.image_output_dir && !images_extracted(config_)) {
    throw QuorrelError(QuorrelError::Kind::InvalidConfig,
                       "image_output_dir requires extract_images = true (or image_mode = embed)");
  }
}

std::shared_ptr<const ocr::OcrEngine> Quorrel::ocr_engine() const { return ocr::choose_ocr_engine(config_); }

conversion::ResolvedInput Quorrel::resolve_input(types::PdfInput input) const {
  return conversion::resolve_pdf_input(std::move(input), config_.password, false);
}

pdfium::Document Quorrel::open_document(const pdfium::Library& library, const types::PdfInput& input,
                                        const std::optional<std::string>& password) const {
  return stages::open(library, input, password, config_.page_orientation_corrections);
}

ParseResult Quorrel::parse(types::PdfInput input) const {
  validate_output_config();
  const std::optional<std::vector<std::uint32_t>> targets = resolve_target_pages();
  const conversion::ResolvedInput resolved = resolve_input(std::move(input));
  return parse_resolved(resolved, targets, config_.max_pages);
}

ParseResult Quorrel::parse_resolved(const conversion::ResolvedInput& resolved,
                                    const std::optional<std::vector<std::uint32_t>>& target_pages,
                                    std::uint64_t max_pages, std::optional<std::vector<types::OutlineTarget>> outline,
                                    SessionDocument* session, const PageSink& sink) const {
  const Clock::time_point start = Clock::now();
  const std::shared_ptr<const ocr::OcrEngine> engine = ocr_engine();
  const bool grayscale = engine && engine->prefers_grayscale();
  std::optional<types::PdfInput> repaired;
  const types::PdfInput* repaired_input = nullptr;  // the repaired bytes, this parse's or the session's

  LockedStage locked;
  // This parse's own document (none when a session lends one) stays open past the lock for the OCR
  // window to render from: opening it again would read the file's cross-reference once more and
  // make PDFium walk its page tree to the pages again. It is closed under the lock.
  std::optional<SessionDocument> own;
  {
    // A PDFium that cannot be loaded is a fault of the installation, not of the input: init's
    // LibraryInitFailure passes through as it is.
    const pdfium::Library library = pdfium::Library::init();
    // Repaired bytes, when the repair made any, are the working input from here on, OCR included.
    // A session repaired them when it opened its document.
    if (session != nullptr) {
      if (session->repaired()) repaired_input = &*session->repaired();
    } else if (config_.extract_form_fields) {
      repaired = acroform_repair::repair_acroform(library, resolved.input, config_.password);
      if (repaired) repaired_input = &*repaired;
    }
    const types::PdfInput& working = repaired_input != nullptr ? *repaired_input : resolved.input;
    const pdfium::Document& document =
        session != nullptr ? session->document()
                           : own.emplace(SessionDocument::adopt(open_document(library, working, config_.password))).document();
    locked.total_pages = static_cast<std::uint32_t>(std::max(document.page_count(), 0));
    if (config_.extract_form_fields) locked.form_type = document.form_type();
    locked.creator = non_empty(document.meta_text("Creator"));
    locked.producer = non_empty(document.meta_text("Producer"));
    // A converted input's facts would describe the conversion's output, not the caller's file.
    if (config_.extract_document_metadata && resolved.guard.empty()) {
      // A session reads the file's facts once.
      if (session != nullptr && session->metadata()) {
        locked.doc_meta = session->metadata();
      } else {
        locked.doc_meta = metadata_of(library, resolved.input, document, repaired_input != nullptr, config_.password);
        if (session != nullptr) session->metadata() = locked.doc_meta;
      }
    }
    if (config_.extract_xfa_packets) locked.xfa_packets = stages::xfa_packets(document);
    // A batch session reads the outline once and hands it to each batch.
    locked.outline = outline ? std::move(*outline) : stages::outline(document);

    stages::ExtractRequest request = extract_request(config_, target_pages, max_pages, glyph_resolver_.get());
    request.markdown_links = config_.output_format == config::OutputFormat::Markdown && config_.extract_links;
    request.options.content_bounds = config_.extract_content_bounds;
    request.options.text_metadata = config_.extract_text_metadata;
    request.options.images = images_extracted(config_);
    request.options.vector_graphics = config_.extract_vector_graphics;
    request.options.annotations = config_.extract_annotations;
    request.options.form_fields = config_.extract_form_fields;
    request.options.structure_tree = config_.extract_structure_tree;
    request.options.word_boxes = word_boxes(config_);
    locked.extracted = stages::extract(document, request);
    locked.render_options = ocr_render_options(config_, grayscale, locked.extracted);
    // Screenshots with form fields drawn are taken from a document in which extraction flattened no
    // widgets; complexity is measured on the same one.
    std::optional<pdfium::Document> fresh;
    if (config_.extract_screenshots && config_.render_form_fields && locked.extracted.any_flattened) {
      fresh.emplace(open_document(library, working, config_.password));
    }
    const pdfium::Document& shown = fresh ? *fresh : document;
    timing(config_.quiet, "extract", milliseconds_since(start),
           " (" + std::to_string(locked.extracted.pages.size()) + " pages)");

    if (config_.include_complexity) {
      locked.complexity = measured_complexity(page_complexity_, shown, locked.extracted.pages, config_);
    }

    if (config_.extract_screenshots) {
      std::vector<std::uint32_t> numbers;
      for (const types::Page& page : locked.extracted.pages) numbers.push_back(page.pageNum);
      locked.screenshots = screenshots::screenshots(
          shown, numbers,
          {config_.dpi, config_.detect_screenshot_rects, config_.render_form_fields, config_.continue_on_page_error});
    }
    // Pages whose widgets extraction drew into the document are rendered from a document opened
    // afresh, as without OCR nothing renders from it at all.
    if (own && (!engine || locked.extracted.any_flattened)) own->close(library);
  }  // the lock is released: recognitions run without it

  std::vector<types::Page>& pages = locked.extracted.pages;
  const types::PdfInput& working = repaired_input != nullptr ? *repaired_input : resolved.input;
  const Clock::time_point ocr_start = Clock::now();
  if (engine) {
    stages::OcrWindow window(engine, config_.ocr_language, config_.num_workers);
    const SessionDocument* lender = session != nullptr ? session : own && own->is_open() ? &*own : nullptr;
    if (lender != nullptr) {
      stages::run_ocr_window_lent(window, pages, locked.render_options,
                                  [&](const pdfium::Library&, const auto& render) { render(lender->document()); });
    } else {
      stages::run_ocr_window(window, pages, locked.render_options, [&](const pdfium::Library& library) {
        return open_document(library, working, config_.password);
      });
    }
    if (ocr_observer_) {
      std::vector<ocr_merge::PageOcrOutcome> outcomes = window.finish();
      ocr_observer_(outcomes);
      stages::merge_ocr(pages, std::move(outcomes), config_.ocr_failure_fatal, word_boxes(config_),
                        locked.extracted.page_errors);
    } else {
      window.finish_and_merge(pages, config_.ocr_failure_fatal, word_boxes(config_), locked.extracted.page_errors);
    }
  }
  own.reset();
  timing(config_.quiet, "ocr", milliseconds_since(ocr_start));
  const Clock::time_point project_start = Clock::now();

  ParseResult result;
  const bool markdown = config_.output_format == config::OutputFormat::Markdown;
  PageDelivery delivery(sink, result, markdown);
  const stages::ImageRefRewrites image_refs(markdown ? std::span<const types::ExtractedImage>(locked.extracted.images)
                                                     : std::span<const types::ExtractedImage>());
  // A page is finished once its references point at the images written and its recognised boxes,
  // and the blocks fitted to them, are back in the page's own frame (projection carries the merge's
  // angle over).
  const auto finish = [&](types::ParsedPage page) {
    image_refs.apply(page.markdown);
    stages::rotate_back_recognised_page(page);
    delivery.deliver(std::move(page));
  };
  // Without layout every page is finished as soon as it is projected. The layout's document signals
  // need every page's lines first, so then the projected pages wait for it, their text items
  // (which only the result reads) and their lines (which the signals read one page at a time, and
  // the layout once more) packed meanwhile.
  const bool laid_out = layout_wanted(config_);
  std::vector<WaitingPage> waiting;
  if (laid_out) waiting.reserve(pages.size());
  // A caller that takes the pages as they finish reads no reading-order lines: they are made only
  // for the stages that read them (layout, layout complexity) or for a result that keeps them.
  const bool reading_order = !sink || laid_out;
  project_each(std::move(pages), locked.complexity, config_, reading_order,
               [&](types::ParsedPage page, ocr_merge::PageComplexityStats* stats) {
                 // A page without measured complexity keeps none.
                 if (stats) page.complexity = std::make_shared<const ocr_merge::PageComplexityStats>(std::move(*stats));
                 if (laid_out) {
                   drop_line_controls(page);
                   waiting.emplace_back(std::move(page));
                 } else {
                   finish(std::move(page));
                 }
               });
  timing(config_.quiet, "project", milliseconds_since(project_start));

  if (laid_out) {
    // The extracted pages, and what projection made of them on the way, are free now; the packed
    // waiting pages take a fraction of that room.
    zyvocr::base::memory::releaseFreeMemory();
    const Clock::time_point layout_start = Clock::now();
    const markdown_layout::headings::PageSource source(waiting.size(), [&waiting](const auto& visit) {
      for (WaitingPage& page : waiting) page.read(visit);
    });
    const stages::DocumentSignals signals = stages::document_signals(source, config_.keep_headers_footers);
    PageLayout layout(config_, signals, locked.outline);
    // Pages leave the layout in the order they entered it.
    std::size_t unpacked = 0;
    const auto finish_laid_out = [&](std::optional<types::ParsedPage> done) {
      if (!done) return;
      done->textItems = waiting[unpacked++].take_items();
      finish(std::move(*done));
    };
    for (WaitingPage& page : waiting) finish_laid_out(layout.add(page.take_page()));
    finish_laid_out(layout.finish());
    std::vector<WaitingPage>().swap(waiting);
    if (markdown) timing(config_.quiet, "markdown", milliseconds_since(layout_start));
  }
  timing(config_.quiet, "total", milliseconds_since(start));

  result.images = std::move(locked.extracted.images);
  if (config_.image_output_dir && images_extracted(config_)) {
    write_extracted_images(*config_.image_output_dir, result.images);
  }

  result.total_pages = locked.total_pages;
  result.page_errors = std::move(locked.extracted.page_errors);
  result.outline = std::move(locked.outline);
  result.image_error_count = locked.extracted.image_error_count;
  result.form_type = locked.form_type;
  result.creator = std::move(locked.creator);
  result.producer = std::move(locked.producer);
  result.screenshots = std::move(locked.screenshots);
  result.doc_meta = std::move(locked.doc_meta);
  result.xfa_packets = std::move(locked.xfa_packets);
  return result;
}

std::vector<ocr_merge::PageComplexityStats> Quorrel::measure_complexity(types::PdfInput input) const {
  const Clock::time_point start = Clock::now();
  const conversion::ResolvedInput resolved = resolve_input(std::move(input));
  const std::optional<std::vector<std::uint32_t>> target_pages = resolve_target_pages();

  std::vector<types::Page> pages;
  MeasuredComplexity complexity;
  {
    const pdfium::Library library = pdfium::Library::init();
    const pdfium::Document document = open_document(library, resolved.input, config_.password);
    // Only the pages are wanted: images and the rest of extraction's findings are dropped with it.
    extract::ExtractedPages extracted =
        stages::extract(document, extract_request(config_, target_pages, config_.max_pages, glyph_resolver_.get()));
    const Clock::time_point extracted_at = Clock::now();
    timing(config_.quiet, "extract", milliseconds_between(start, extracted_at),
           " (" + std::to_string(extracted.pages.size()) + " pages)");
    complexity = measured_complexity(page_complexity_, document, extracted.pages, config_);
    pages = std::move(extracted.pages);
    timing(config_.quiet, "complexity", milliseconds_since(extracted_at));
  }  // the document is closed and the lock released: the layout figures need neither

  const Clock::time_point layout_start = Clock::now();
  std::vector<ocr_merge::PageComplexityStats> stats;
  stats.reserve(complexity.size());
  project_each(std::move(pages), complexity, config_, true,
               [&stats](types::ParsedPage, ocr_merge::PageComplexityStats* measured) {
                 if (measured) stats.push_back(std::move(*measured));
               });
  timing(config_.quiet, "layout", milliseconds_since(layout_start));
  return stats;
}

std::vector<screenshots::ScreenshotResult> Quorrel::render_screenshots(
    types::PdfInput input, const std::optional<std::vector<std::uint32_t>>& pages, bool continue_on_page_error) const {
  const conversion::ResolvedInput resolved = conversion::resolve_pdf_input(std::move(input), config_.password, true);
  // Only a conversion leaves folders behind it; a PDF passes through with none.
  if (!resolved.guard.empty() && !config_.quiet) {
    std::fputs("[quorrel] converted input to PDF for screenshot rendering\n", stderr);
  }
  const pdfium::Library library = pdfium::Library::init();
  const pdfium::Document document = open_document(library, resolved.input, config_.password);
  return screenshots::screenshots(
      document, pages, {config_.dpi, config_.detect_screenshot_rects, config_.render_form_fields, continue_on_page_error});
}

ParseResult Quorrel::parse_from_pages(std::vector<types::Page> pages, std::vector<types::OutlineTarget> outline) const {
  ParseResult result;
  const std::size_t count = pages.size();
  result.pages = stages::project(std::move(pages));
  std::optional<std::string> markdown = apply_layout(config_, result.pages, outline);
  result.text = markdown ? std::move(*markdown) : joined_texts(result.pages);
  result.outline = std::move(outline);
  result.total_pages = static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
  return result;
}

}  // namespace quorrel::parser
