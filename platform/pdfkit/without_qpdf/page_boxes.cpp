// The fuzz build (clang-14) cannot compile qpdf's headers; there, boxes come from PDFium alone.
#include "platform/pdfkit/page_boxes.h"

namespace zyvocr::platform::pdfkit {

struct PageBoxReader::State {};

PageBoxReader::PageBoxReader(std::filesystem::path path) : path_(std::move(path)) {}
PageBoxReader::PageBoxReader(std::shared_ptr<QPDF>, std::shared_ptr<const std::vector<QPDFObjGen>>) {}
PageBoxReader::~PageBoxReader() = default;

std::optional<base::Rect> PageBoxReader::mediaBox(int, int) { return std::nullopt; }

}  // namespace zyvocr::platform::pdfkit
