/*
 * Opens PDFs through qpdf, from a file or from bytes in memory, and answers simple questions about
 * their pages. Both ways of opening build one shared State and flatten the page tree into a
 * vector, which then serves page counts and lookups. The media box and annotation queries turn
 * exceptions into an empty or zero answer, whereas opening lets them reach the caller.
 */
#include "platform/quartz/pdf_objects.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "base/fs/system_path.h"

namespace zyvocr::platform::quartz {

std::optional<base::Rect> pageMediaBox(const QPDFObjectHandle& page) {
  try {
    // /MediaBox can be inherited, so getAttribute also searches the parent nodes of the page tree;
    // false leaves a shared value uncopied.
    QPDFObjectHandle box = QPDFPageObjectHelper(page).getAttribute("/MediaBox", false);
    if (!box.isArray() || box.getArrayNItems() != 4) return std::nullopt;
    double corners[4];
    for (int i = 0; i < 4; ++i) {
      QPDFObjectHandle number = box.getArrayItem(i);
      if (!number.isNumber() || !std::isfinite(number.getNumericValue())) return std::nullopt;
      corners[i] = number.getNumericValue();
    }
    // PDF stores two opposite corners: [10 20 110 220] gives x 10, y 20, width 100, height 200.
    // Corners in the other order give negative sizes, hence the standardizing.
    return base::standardized({corners[0], corners[1], corners[2] - corners[0], corners[3] - corners[1]});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::size_t pageAnnotationCount(const QPDFObjectHandle& page) {
  try {
    QPDFObjectHandle dictionary = page;
    QPDFObjectHandle annotations = dictionary.getKey("/Annots");
    if (!annotations.isArray()) return 0;
    std::size_t count = 0;
    for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
      // A reference to a missing object resolves to null and is not counted.
      if (!annotation.isNull()) ++count;
    }
    return count;
  } catch (const std::exception&) {
    return 0;
  }
}

struct PdfDocument::State {
  // Bytes of a document read from memory; qpdf reads them for the document's lifetime.
  std::string bytes;
  // Declared after bytes so that it is destroyed first, while the memory it reads still exists.
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;

  void readPages() {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) pages.push_back(page.getObjectHandle());
  }
};

PdfDocument PdfDocument::open(const std::filesystem::path& path) {
  base::fs::RegularFile file = base::fs::openRegularFile(path);
  auto state = std::make_shared<State>();
  state->pdf.setSuppressWarnings(true);
  std::FILE* stream = ::fdopen(file.fd.get(), "rb");
  if (stream == nullptr) throw std::runtime_error("The PDF file could not be read.");
  // After fdopen succeeds the stream owns the descriptor, so keeping it here too would close it
  // twice. When fdopen fails, file still owns it.
  file.fd.release();
  // qpdf owns the stream from here and closes it with the document.
  state->pdf.processFile(path.c_str(), stream, true);
  state->readPages();
  return PdfDocument(std::move(state));
}

PdfDocument PdfDocument::openData(std::string bytes) {
  auto state = std::make_shared<State>();
  state->pdf.setSuppressWarnings(true);
  // The bytes must reach their final place before data() is taken: moving a short string later
  // would change its address.
  state->bytes = std::move(bytes);
  state->pdf.processMemoryFile("memory", state->bytes.data(), state->bytes.size());
  state->readPages();
  return PdfDocument(std::move(state));
}

std::int64_t PdfDocument::numberOfPages() const { return static_cast<std::int64_t>(state_->pages.size()); }

std::optional<QPDFObjectHandle> PdfDocument::page(std::int64_t index) const {
  if (index < 0 || index >= numberOfPages()) return std::nullopt;
  return state_->pages[static_cast<std::size_t>(index)];
}

QPDFObjectHandle PdfDocument::catalog() const { return state_->pdf.getRoot(); }

}  // namespace zyvocr::platform::quartz
