/*
 * Adapts a document of the platform PDF layer to the TextDocument interface: a failed open becomes
 * a null pointer, and a page that cannot be had becomes nothing.
 */
#include "ZyvOCRHelper/pdf-writer/platform_text_document.h"

#include <cstdint>
#include <utility>

#include "platform/pdfkit/document.h"

namespace zyvocr::ZyvOCRPdfFontRepair {

namespace {

class PlatformTextDocument : public TextDocument {
 public:
  explicit PlatformTextDocument(platform::pdfkit::Document document) : document_(std::move(document)) {}

  std::int64_t pageCount() const override { return document_.numberOfPages(); }

  std::optional<std::string> pageText(std::int64_t index) const override {
    // Callers count pages from 0 and the layer is asked for index + 1; INT64_MAX is refused
    // because that addition would overflow.
    if (index < 0 || index == INT64_MAX) return std::nullopt;
    const auto page = document_.page(index + 1);
    if (!page) return std::nullopt;
    return page->string();
  }

 private:
  platform::pdfkit::Document document_;
};

}  // namespace

std::shared_ptr<TextDocument> openPlatformTextDocument(const std::filesystem::path& path) {
  try {
    return std::make_shared<PlatformTextDocument>(platform::pdfkit::Document::open(path));
  } catch (const platform::pdfkit::OpenError&) {
    return nullptr;
  }
}

}  // namespace zyvocr::ZyvOCRPdfFontRepair
