// The page form of the balance test, apart from the content form so that code scanning bytes alone
// (the fuzz target) does not pull in the page reader.
#include "ZyvOCRHelper/pdf-writer/content_balance.h"
#include "platform/quartz/content_scanner.h"

namespace zyvocr::ZyvOCRPdfContentBalance {

bool allowsOverlay(const QPDFObjectHandle& page) {
  const auto content = platform::quartz::pageContents(page);
  return content && contentAllowsOverlay(*content);
}

}  // namespace zyvocr::ZyvOCRPdfContentBalance
