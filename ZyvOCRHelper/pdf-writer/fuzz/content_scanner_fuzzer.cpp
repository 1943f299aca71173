// Feeds arbitrary bytes to the content-stream scanner through the content balance test and through
// callbacks that pop every kind of operand. The scanner may only answer true or false.
#include <cstdint>
#include <string_view>

#include "ZyvOCRHelper/pdf-writer/content_balance.h"
#include "platform/quartz/content_scanner.h"

using zyvocr::platform::quartz::ContentScanner;
using zyvocr::platform::quartz::OperatorTable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)zyvocr::ZyvOCRPdfContentBalance::contentAllowsOverlay(bytes);
  OperatorTable table;
  table.setCallback("cm", [](ContentScanner& scanner) {
    while (scanner.popNumber()) {
    }
  });
  table.setCallback("TJ", [](ContentScanner& scanner) { (void)scanner.popArray(); });
  table.setCallback("Tj", [](ContentScanner& scanner) { (void)scanner.popString(); });
  table.setCallback("Tr", [](ContentScanner& scanner) { (void)scanner.popInteger(); });
  table.setCallback("Do", [](ContentScanner& scanner) { (void)scanner.popName(); });
  table.setCallback("BI", [](ContentScanner& scanner) { (void)scanner.popDictionary(); });
  table.setCallback("BDC", [](ContentScanner& scanner) {
    while (scanner.popObject()) {
    }
  });
  ContentScanner scanner(bytes, table);
  (void)scanner.scan();
  return 0;
}
