#include "ZyvOCRHelper/export/source_pdf.h"

namespace zyvocr {

SourcePdf SourcePdf::open(const std::filesystem::path& path) {
  // One reader of the file's objects serves both: a second would hold every page's objects again.
  auto objects = platform::pdfkit::EditableDocument::open(path);
  auto document = platform::pdfkit::Document::open(path, objects.sharedReader());
  if (document.numberOfPages() != objects.numberOfPages()) {
    throw platform::pdfkit::OpenError(platform::pdfkit::OpenError::Kind::invalidFormat,
                                      "The PDF's page tree reads differently in its two readers.");
  }
  return SourcePdf(path, std::move(document), std::move(objects));
}

std::optional<SourcePdf::Page> SourcePdf::page(std::int64_t index) const {
  if (index < 0 || index >= pageCount()) return std::nullopt;
  auto page = document_.page(index + 1);
  auto objects = objects_.page(index);
  if (!page || !objects) return std::nullopt;
  return Page{index, std::move(*page), std::move(*objects), objects_};
}

bool catalogHoldsAnyOf(const SourcePdf::Page& page, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (page.document.catalogHasKey(key)) return true;
  }
  return false;
}

std::string sourcePageString(const platform::pdfkit::Page& page) {
  std::string text = page.string().value_or("");
  // U+0002 is one byte in UTF-8; U+FFFE and U+FFFF are EF BF BE and EF BF BF.
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x02') continue;
    if (text.compare(i, 3, "\xEF\xBF\xBE") == 0 || text.compare(i, 3, "\xEF\xBF\xBF") == 0) {
      i += 2;
      continue;
    }
    cleaned.push_back(text[i]);
  }
  return cleaned;
}

}  // namespace zyvocr
