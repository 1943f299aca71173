// Feeds arbitrary bytes to the ToUnicode CMap parser and to the TrueType cmap reader. Only their own
// verdicts may come out (a map or nothing); a map that parses must also survive being written and
// read back unchanged, since the repair writes exactly such maps.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

namespace map = zyvocr::ZyvOCRTrueTypeUnicodeMap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto tokens = map::tokenize(bytes)) {
    if (const auto parsed = map::parseCMap(*tokens)) {
      const auto again = map::tokenize(map::encodeCMap(*parsed));
      if (!again || map::parseCMap(*again) != parsed) std::abort();
    }
  }
  // The same bytes as a font program, and as a font followed by a map in its last kilobyte.
  (void)map::unicodeCandidates(bytes);
  const std::size_t split = size > 1024 ? size - 1024 : size / 2;
  (void)map::repairedCMap(bytes.substr(0, split), bytes.substr(split));
  return 0;
}
