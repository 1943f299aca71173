// The fuzz build has no qpdf: it makes no probe, so character codes read as unknown there.
#include "pdfium/probe.h"

namespace quorrel::pdfium::probe {

std::optional<std::string> probe_bytes(const ProbeInput&, std::uint32_t, bool) { return std::nullopt; }

}  // namespace quorrel::pdfium::probe
