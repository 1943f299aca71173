/*
 * Turns the wanted pages of a document into page records, one at a time in ascending order. The
 * page loop shares one image cache and one form environment across the run, and either rethrows a
 * page's error or records it and goes on. Within a page, everything read from the open handle
 * comes first; the text step comes last because it may close the page, and link targets,
 * strike-through and underscores are then applied to the finished items. PDFium errors become
 * QuorrelError at the single-page boundary, which is the type the loop catches.
 */
#include "quorrel/extract/driver.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pdfium/annotations.h"
#include "pdfium/error.h"
#include "pdfium/struct_tree.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/annotations.h"
#include "quorrel/extract/graphics.h"
#include "quorrel/extract/page_text.h"
#include "quorrel/extract/page_text_items.h"

namespace quorrel::extract {

namespace {

using error::QuorrelError;
using pdfium::PdfiumError;

PageExtraction extract_page(const pdfium::Document& document, int index, bool markdownLinks,
                            const glyph_resolver::GlyphResolver* resolver, const ExtractOptions& options,
                            const pdfium::FormEnvironment* form, ImageCache& cache) {
  const auto pageNumber = static_cast<std::uint32_t>(index + 1);
  // Held in an optional so that the page can be closed before this function ends, by the text
  // step's callback or the reset after it.
  std::optional<pdfium::Page> page = load_page(document, index);
  PageExtraction result;
  types::Page& record = result.page;
  record.pageNum = pageNumber;

  const pdfium::Edges viewBox = page->view_box_or_size();
  const pdfium::Size size = page->viewport_size(viewBox);
  record.width = size.width;
  record.height = size.height;

  // Read now, though applied only to the finished text items, because the page is closed by then.
  const std::vector<pdfium::PdfLink> links = markdownLinks ? page->links(viewBox) : std::vector<pdfium::PdfLink>{};

  std::optional<types::Rect> contentBounds;
  // Vector graphics take the bounds as input, so they are computed for either option but recorded
  // only for `content_bounds`.
  if (options.content_bounds || options.vector_graphics) {
    if (const auto bounds = page->content_bounds()) {
      const pdfium::ViewportRect box =
          page->bounds_to_viewport(viewBox, {bounds->left, bounds->top, bounds->right, bounds->bottom});
      // Corners become origin and size: (10, 20) to (110, 70) gives x 10, y 20, width 100, height
      // 50.
      contentBounds = types::Rect{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
    }
  }
  if (options.content_bounds) record.contentBounds = contentBounds;

  const std::vector<pdfium::PathObject> paths = page->path_objects(viewBox);
  record.graphics = graphic_primitives(paths);
  if (options.vector_graphics) record.vectorGraphics = vector_graphics(paths, contentBounds);

  for (pdfium::StructNode& node : page->struct_tree(viewBox)) record.structNodes.push_back(struct_node(std::move(node)));

  pdfium::ImageObjects objects = page->image_objects(options.images, kMinImageSize, kMaxImagePageFraction);
  result.image_errors = objects.unreadable;
  record.imageRefs = image_refs(std::move(objects.images), pageNumber);

  // The structure tree needs the annotations for its links, even when they are not reported
  // themselves.
  if (options.annotations || options.structure_tree) {
    const std::vector<pdfium::PdfAnnotation> annotations = page->annotations(viewBox);
    if (options.annotations) {
      std::vector<types::DocumentAnnotation> reported;
      reported.reserve(annotations.size());
      for (const pdfium::PdfAnnotation& annotation : annotations) reported.push_back(document_annotation(annotation));
      record.annotations = std::move(reported);
    }
    if (options.structure_tree) {
      const LinkAnnotations linkAnnotations = link_annotations_by_object_number(annotations);
      types::StructureTree tree;
      for (pdfium::StructureElement& root : page->structure_tree()) {
        tree.roots.push_back(structure_tree_element(std::move(root), linkAnnotations));
      }
      record.structureTree = std::move(tree);
    }
  }

  if (options.form_fields) {
    std::vector<types::FormField> fields;
    // Without a form environment the list stays empty but is still assigned.
    if (form) {
      for (pdfium::PdfFormField& field : page->form_fields(*form, viewBox, pageNumber)) {
        fields.push_back(form_field(std::move(field)));
      }
    }
    record.formFields = std::move(fields);
  }

  if (options.images) {
    ExtractedImages extracted = extract_images(*page, record.imageRefs, pageNumber, cache);
    result.images = std::move(extracted.images);
    result.image_errors += extracted.failures;
  }
  // Image data is released only after extraction has been handed these references; the page record
  // leaves without it.
  for (types::ImageRef& ref : record.imageRefs) {
    ref.jpegData.reset();
    ref.data.reset();
  }

  // The callback closes the page while the text step runs, so nothing after this call may use
  // `page` except to reset it.
  PageTextItems text = page_text_items(document, index, *page, viewBox, paths,
                                       {resolver, options.word_boxes, options.text_metadata}, [&] { page.reset(); });
  record.textItems = std::move(text.items);
  result.widgets_flattened = text.widgets_flattened;
  page.reset();
  if (!links.empty()) apply_link_targets(record.textItems, links);
  mark_strikethrough(record.textItems, record.graphics);
  restore_rule_underscores(record.textItems, record.graphics);
  record.pageLabel = document.page_label(index);
  return result;
}

}  // namespace

PageExtraction extract_single_page(const pdfium::Document& document, int index, bool markdownLinks,
                                   const glyph_resolver::GlyphResolver* resolver, const ExtractOptions& options,
                                   const pdfium::FormEnvironment* form, ImageCache& cache) {
  try {
    return extract_page(document, index, markdownLinks, resolver, options, form, cache);
  } catch (const PdfiumError& e) {
    throw QuorrelError(e);
  }
}

ExtractedPages extract_pages_and_images(const pdfium::Document& document,
                                        const std::optional<std::vector<std::uint32_t>>& targetPages,
                                        std::uint64_t pageLimit, bool markdownLinks,
                                        const glyph_resolver::GlyphResolver* resolver, const ExtractOptions& options) {
  const int pageCount = document.page_count();
  const std::optional<pdfium::FormEnvironment> form =
      options.form_fields ? document.form_environment() : std::nullopt;
  std::vector<std::uint32_t> wanted;
  if (targetPages) {
    wanted = *targetPages;
    // Sorted for the binary search. In a five-page document, {3, 1, 3, 99} attempts page 1, then
    // page 3.
    std::sort(wanted.begin(), wanted.end());
  }
  ImageCache cache;
  ExtractedPages result;
  for (int index = 0; index < pageCount; ++index) {
    const auto pageNumber = static_cast<std::uint32_t>(index + 1);
    if (targetPages && !std::binary_search(wanted.begin(), wanted.end(), pageNumber)) continue;
    // Failed pages count too: with a limit of 3, two extracted and one failed page end the loop.
    // Pages filtered out above use up nothing.
    if (result.pages.size() + result.page_errors.size() >= pageLimit) break;
    try {
      PageExtraction page = extract_single_page(document, index, markdownLinks, resolver, options,
                                                form ? &*form : nullptr, cache);
      if (page.widgets_flattened) {
        result.flattened_pages.push_back(pageNumber);
        result.any_flattened = true;
      }
      result.pages.push_back(std::move(page.page));
      for (types::ExtractedImage& image : page.images) result.images.push_back(std::move(image));
      result.image_error_count += page.image_errors;
    } catch (const QuorrelError& e) {
      if (!options.continue_on_page_error) throw;
      result.page_errors.push_back({pageNumber, e.what()});
      // The failed page's images never reach `result.images`, so its cache entries go before later
      // pages use the same cache.
      cache.remove_page(pageNumber);
    }
  }
  return result;
}

}  // namespace quorrel::extract
