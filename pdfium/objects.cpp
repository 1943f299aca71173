#include "pdfium/objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfium/probe.h"

namespace quorrel::pdfium::objects {

namespace {

// A document's saved copy as qpdf reads it; `qpdf` is null when the copy could not be read.
struct Copy {
  std::string bytes;  // qpdf reads the buffer in place
  std::unique_ptr<QPDF> qpdf;
  std::vector<QPDFObjectHandle> pages;
};

// Only touched under the PDFium lock.
std::unordered_map<FPDF_DOCUMENT, std::unique_ptr<Copy>> gCopies;

Copy* copyOf(FPDF_DOCUMENT document) {
  auto& slot = gCopies[document];
  if (!slot) {
    slot = std::make_unique<Copy>();
    if (auto saved = probe::saved_copy(document)) {
      slot->bytes = std::move(*saved);
      try {
        auto qpdf = std::make_unique<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processMemoryFile("document", slot->bytes.data(), slot->bytes.size());
        slot->pages = qpdf->getAllPages();
        slot->qpdf = std::move(qpdf);
      } catch (const std::exception&) {
        slot->pages.clear();
      }
    }
  }
  return slot->qpdf ? slot.get() : nullptr;
}

QPDFObjectHandle pageOf(FPDF_DOCUMENT document, int index) {
  Copy* copy = copyOf(document);
  if (copy == nullptr || index < 0 || static_cast<std::size_t>(index) >= copy->pages.size()) {
    return QPDFObjectHandle::newNull();
  }
  return copy->pages[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<float> user_unit(FPDF_DOCUMENT document, int index) {
  try {
    QPDFObjectHandle page = pageOf(document, index);
    if (!page.isDictionary()) return std::nullopt;
    QPDFObjectHandle unit = page.getKey("/UserUnit");
    if (!unit.isNumber()) return std::nullopt;
    const double value = unit.getNumericValue();
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return static_cast<float>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int annotation_object_number(FPDF_DOCUMENT document, int pageIndex, int annotIndex) {
  try {
    QPDFObjectHandle page = pageOf(document, pageIndex);
    if (!page.isDictionary()) return -1;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray() || annotIndex < 0 || annotIndex >= annots.getArrayNItems()) return -1;
    QPDFObjectHandle annot = annots.getArrayItem(annotIndex);
    if (!annot.isIndirect()) return 0;
    return annot.getObjectID();
  } catch (const std::exception&) {
    return -1;
  }
}

void forget_document(FPDF_DOCUMENT document) { gCopies.erase(document); }

}  // namespace quorrel::pdfium::objects
