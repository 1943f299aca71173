// The text items a parse reads from one page: the text pass over the page's view box and path
// objects and, when the document has a form whose widgets paint text, over the page with those
// widgets flattened into it (in the document's companion copy), keeping widget text that
// flattening loses. The page driver and every other judge of a page's text (the export's check of
// a source page's own layer) read the items through this one road, so they judge the same text.
#pragma once

#include <functional>
#include <vector>

#include "pdfium/document.h"
#include "pdfium/page.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// Page `index` (from 0) of `document`. Throws QuorrelError (PDF, PageNotFound) when PDFium
// cannot load it.
pdfium::Page load_page(const pdfium::Document& document, int index);

// How the text pass reads the page, as for the character stream.
struct TextPassOptions {
  const glyph_resolver::GlyphResolver* resolver = nullptr;
  bool word_boxes = false;
  bool text_metadata = false;
};

struct PageTextItems {
  std::vector<types::TextItem> items;
  bool widgets_flattened = false;  // read from the companion's page with its widgets drawn in
};

// The text items of `page`, page `index` of `document`, with `viewBox` and `paths` (the page's
// path objects in viewport space) as the page driver has them. `releasePage`, when given, lets the
// caller's `page` go before the flattened copy is loaded, so that the two are not held at once;
// `page` is not used after it is called (a fresh load stands in when nothing was flattened).
// Throws QuorrelError (PDF) when the text page or the flattening fails.
PageTextItems page_text_items(const pdfium::Document& document, int index, const pdfium::Page& page,
                              const pdfium::Edges& viewBox, const std::vector<pdfium::PathObject>& paths,
                              const TextPassOptions& options, const std::function<void()>& releasePage = {});

}  // namespace quorrel::extract
