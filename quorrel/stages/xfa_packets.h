// The document's XFA packets as the parse result reports them.
#pragma once

#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/types/xfa_packet.h"

namespace quorrel::stages {

// Every packet in PDFium's order: its name when it has one, its content as UTF-8 (ill-formed
// sequences replaced by U+FFFD) with the raw byte length. Called while the PDFium lock is held.
std::vector<types::XfaPacket> xfa_packets(const pdfium::Document& document);

}  // namespace quorrel::stages
