/*
 * Reads a page's text either straight from the caller's page or from a copy with its form widgets
 * drawn in. A document without a form, or a page without widget text rectangles, takes one pass
 * over the caller's page and ends there. Otherwise the caller's page is read for overlapped text
 * first, then released, then the flattened page is read and lost texts are added to its items.
 */
#include "quorrel/extract/page_text_items.h"

#include <optional>
#include <utility>

#include "pdfium/error.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/page_text.h"
#include "quorrel/extract/text_pass.h"

namespace quorrel::extract {

namespace {

// A page that does not load, with PDFium's reason when it gives one (a page refused for its size).
error::QuorrelError page_not_found(const pdfium::PdfiumError& error) {
  // Other kinds of failure, from loading or flattening alike, become a plain PageNotFound, so
  // their own kind does not reach the caller.
  if (error.kind() == pdfium::PdfiumError::Kind::PageNotFound) return error::QuorrelError(error);
  return error::QuorrelError(pdfium::PdfiumError(pdfium::PdfiumError::Kind::PageNotFound));
}

}  // namespace

pdfium::Page load_page(const pdfium::Document& document, int index) {
  try {
    return document.page(index);
  } catch (const pdfium::PdfiumError& e) {
    throw page_not_found(e);
  }
}

PageTextItems page_text_items(const pdfium::Document& document, int index, const pdfium::Page& page,
                              const pdfium::Edges& viewBox, const std::vector<pdfium::PathObject>& paths,
                              const TextPassOptions& options, const std::function<void()>& releasePage) {
  const auto pass = [&](const pdfium::Page& on) {
    return text_pass(on, viewBox, paths, options.resolver, options.word_boxes, options.text_metadata);
  };
  if (document.form_type() == 0) return {pass(page), false};
  const std::vector<pdfium::ViewportRect> widgetRects = page.form_widget_text_rects(viewBox);
  if (widgetRects.empty()) return {pass(page), false};

  std::optional<std::vector<types::TextItem>> earlier;
  // This pass has to come before `releasePage`, which may destroy `page`.
  if (page.text_objects_overlap(viewBox, widgetRects)) earlier = pass(page);
  if (releasePage) releasePage();
  std::optional<pdfium::Page> flat;
  try {
    flat = document.flatten_form_widgets(index);
  } catch (const pdfium::PdfiumError& e) {
    throw page_not_found(e);
  }
  if (!flat) return {releasePage ? pass(load_page(document, index)) : pass(page), false};
  std::vector<types::TextItem> items = pass(*flat);
  if (earlier) restore_flattened_over_text(items, std::move(*earlier), widgetRects);
  return {std::move(items), true};
}

}  // namespace quorrel::extract
