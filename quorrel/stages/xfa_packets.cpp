/*
 * Turns the packets PDFium lists into the parse result's records, in the same order, moving each
 * name and content instead of copying it.
 */
#include "quorrel/stages/xfa_packets.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/unicode/convert.h"

namespace quorrel::stages {

std::vector<types::XfaPacket> xfa_packets(const pdfium::Document& document) {
  std::vector<types::XfaPacket> packets;
  for (pdfium::XfaPacket& packet : document.xfa_packets()) {
    types::XfaPacket& out = packets.emplace_back();
    // A negative index is reported as 0.
    out.index = static_cast<std::uint32_t>(std::max(packet.index, 0));
    out.name = std::move(packet.name);
    if (packet.content) {
      // Measured before the content is moved and repaired, since U+FFFD takes three bytes: 11 raw
      // bytes with one ill-formed byte become 13.
      out.content_length = static_cast<std::uint32_t>(
          std::min<std::size_t>(packet.content->size(), std::numeric_limits<std::uint32_t>::max()));
      out.content = zyvocr::base::unicode::wellFormedUTF8(std::move(*packet.content));
    }
  }
  return packets;
}

}  // namespace quorrel::stages
