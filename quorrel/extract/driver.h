// Extraction of a whole document: every wanted page, in page order, becomes a `types::Page` with
// its text items (link targets and strike-through applied), graphic primitives, image references,
// structure nodes and, when asked, content bounds, vector graphics, annotations, form fields,
// structure tree and extracted images. A failing page ends the extraction or is recorded and
// skipped, as the caller chooses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdfium/document.h"
#include "quorrel/extract/images.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"
#include "quorrel/types/image.h"
#include "quorrel/types/page.h"

namespace quorrel::extract {

// What a page's extraction reads beyond text, graphic primitives, image references and
// structure nodes.
struct ExtractOptions {
  bool continue_on_page_error = false;  // a failing page is recorded and skipped
  bool content_bounds = false;
  bool text_metadata = false;  // character codes on the text items
  bool images = false;         // image data read and images extracted
  bool vector_graphics = false;
  bool annotations = false;
  bool form_fields = false;  // opens the document's form environment
  bool structure_tree = false;
  bool word_boxes = false;
};

struct ExtractedPages {
  std::vector<types::Page> pages;            // in page order
  std::vector<types::PageError> page_errors;  // the pages skipped, in page order
  std::vector<types::ExtractedImage> images;  // page after page
  // Pages whose form widgets were drawn into their content (in the document's companion copy).
  std::vector<std::uint32_t> flattened_pages;
  std::uint32_t image_error_count = 0;  // images that could not be read, rendered or encoded
  bool any_flattened = false;
};

// One page's result.
struct PageExtraction {
  types::Page page;
  std::vector<types::ExtractedImage> images;
  std::uint32_t image_errors = 0;
  bool widgets_flattened = false;
};

// The pages of `document` numbered in `targetPages` (from 1; absent for every page; numbers out of
// range, order and repetitions ignored), at most `pageLimit` of them attempted. With
// `markdownLinks` the page's web links are laid onto its text. The caller holds the Library.
// Throws QuorrelError: the first failing page's, unless `options.continue_on_page_error`.
ExtractedPages extract_pages_and_images(const pdfium::Document& document,
                                        const std::optional<std::vector<std::uint32_t>>& targetPages,
                                        std::uint64_t pageLimit, bool markdownLinks,
                                        const glyph_resolver::GlyphResolver* resolver, const ExtractOptions& options);

// Page `index` (from 0) of `document`. `form` is the document's form environment when form
// fields are wanted and the document has one; `documentHasForm` says whether its form type is not
// 0. Throws QuorrelError (PDF) when the page, its text page or its flattening fails.
PageExtraction extract_single_page(const pdfium::Document& document, int index, bool markdownLinks,
                                   const glyph_resolver::GlyphResolver* resolver, const ExtractOptions& options,
                                   const pdfium::FormEnvironment* form, bool documentHasForm, ImageCache& cache);

}  // namespace quorrel::extract
