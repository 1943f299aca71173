// Feeds arbitrary bytes to the probe's document edit, both ways it is asked: as PDFium's saved
// copy (qpdf may repair it) and as the document's own input (refused unless qpdf reads it without
// a warning and finds the page count given). Either gives bytes or nothing; anything escaping, or a
// crash, is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pdfium/probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace probe = quorrel::pdfium::probe;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  probe::ProbeInput saved;
  saved.bytes = bytes;
  (void)probe::probe_bytes(saved, 0, false);
  probe::ProbeInput own = saved;
  own.soundPages = 1;
  (void)probe::probe_bytes(own, probe::kAllCodes, true);
  return 0;
}
