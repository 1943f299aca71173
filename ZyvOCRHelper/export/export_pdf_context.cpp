/*
 * Creates the output context, turning the platform's system error into the helper's own, and finds
 * a page's inherited resources by climbing its tree. The functions keep no state.
 */
#include "ZyvOCRHelper/export/export_pdf_context.h"

#include <system_error>

#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

std::unique_ptr<platform::quartz::PdfContext> createContext(const std::filesystem::path& filename,
                                                             base::Rect& mediaBox) {
  try {
    return platform::quartz::PdfContext::createWithFile(filename, {{"Creator", "ZyvOCR Electron"}});
  } catch (const std::system_error&) {
    throw HelperError("Output file handle could not be opened: " + filename.string() + ".");
  }
}

void beginExportPage(platform::quartz::PdfContext& context, const base::Rect& mediaBox) { context.beginPage(mediaBox); }

std::optional<QPDFObjectHandle> pdfPageResources(std::optional<QPDFObjectHandle> page) {
  constexpr int kDictionariesExamined = 64;
  if (!page) return std::nullopt;
  QPDFObjectHandle node = *page;
  // The bound ends the walk when the Parent links of a damaged file form a loop. At the root the
  // missing Parent reads as a null object, which is not a dictionary and ends it too.
  for (int examined = 0; examined < kDictionariesExamined && node.isDictionary(); ++examined) {
    if (node.hasKey("/Resources")) {
      QPDFObjectHandle resources = node.getKey("/Resources");
      return resources.isDictionary() ? std::optional(resources) : std::nullopt;
    }
    node = node.getKey("/Parent");
  }
  return std::nullopt;
}

}  // namespace zyvocr
