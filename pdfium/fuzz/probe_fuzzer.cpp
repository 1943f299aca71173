// Feeds arbitrary bytes to the probe's reading and page copy, both ways it is asked: as PDFium's
// saved copy (qpdf may repair it) and as the document's own input (refused unless qpdf reads it
// without a warning and counts the page count given). Either gives bytes or nothing; anything
// escaping, or a crash, is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdfium/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace probe = quorrel::pdfium::probe;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto saved = probe::ProbeSource::saved(std::string(bytes))) {
    (void)saved->page_probe(0, 2, 0, false);
    (void)saved->page_probe(1, 1, probe::kAllCodes, true);
  }
  probe::ProbeInput own;
  own.bytes = bytes;
  own.soundPages = 1;
  if (auto source = probe::ProbeSource::open(own)) (void)source->page_probe(0, 2, probe::kAllCodes, true);
  return 0;
}
