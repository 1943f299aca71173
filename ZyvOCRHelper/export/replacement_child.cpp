#include "ZyvOCRHelper/export/replacement_child.h"

#include <cstdlib>

#include "ZyvOCRHelper/protocol/protocol_channel.h"

namespace zyvocr {

[[noreturn]] void runReplacementPdfGenerationChildCommand(int /*argc*/, char** /*argv*/) {
  // The searchable-PDF export lands in a later change; until then the child refuses its task.
  writeErrorMessage("Replacement page generation is not available in this build.");
  std::exit(1);
}

}  // namespace zyvocr
