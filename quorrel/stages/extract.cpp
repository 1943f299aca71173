/*
 * Unpacks the request into the arguments of the extraction driver, which does the work and whose
 * errors pass through.
 */
#include "quorrel/stages/extract.h"

namespace quorrel::stages {

extract::ExtractedPages extract(const pdfium::Document& document, const ExtractRequest& request) {
  return extract::extract_pages_and_images(document, request.target_pages, request.max_pages, request.markdown_links,
                                           request.resolver, request.options);
}

}  // namespace quorrel::stages
