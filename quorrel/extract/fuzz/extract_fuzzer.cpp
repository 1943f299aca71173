// Page extraction over arbitrary PDF bytes: the document opened from memory and every page
// extracted with every switch on, failing pages recorded and skipped. A document PDFium refuses,
// or a page that fails, is an expected outcome; anything else escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdfium/pdfium.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/driver.h"

// A page tree may claim a million pages that all fail; extraction runs through them in linear
// time, so the fuzzer bounds them as a parse does rather than spending its run on one such input.
constexpr std::uint64_t kPageLimit = 1000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto library = quorrel::pdfium::Library::init();
  quorrel::extract::ExtractOptions options;
  options.continue_on_page_error = true;
  options.content_bounds = true;
  options.text_metadata = true;
  options.images = true;
  options.vector_graphics = true;
  options.annotations = true;
  options.form_fields = true;
  options.structure_tree = true;
  options.word_boxes = true;
  try {
    const quorrel::pdfium::Document document = library.load_document_from_bytes(bytes);
    (void)quorrel::extract::extract_pages_and_images(document, std::nullopt, kPageLimit, true, nullptr, options);
  } catch (const quorrel::pdfium::PdfiumError&) {
  } catch (const quorrel::error::QuorrelError&) {
  }
  return 0;
}
