/*
 * Gives tests the location of qprobe, fixed at compile time by ZYV_QPROBE.
 */
#include "pdfium/tests/qprobe_path.h"

namespace quorrel::pdfium::testing {

std::filesystem::path qprobePath() { return ZYV_QPROBE; }

}  // namespace quorrel::pdfium::testing
