#include "ZyvOCRHelper/export/export_progress.h"

#include <exception>
#include <memory>

#include "ZyvOCRHelper/protocol/protocol_channel.h"

namespace zyvocr {

PageExportedCallback progressLineWriter(const ExportRequest& request) {
  auto numbering = std::make_shared<const ExportPageNumbering>(request);
  return [numbering](const ExportDocumentPayload& document, std::int64_t documentIndex, std::int64_t pageIndex,
                     const std::string& outputPath) {
    try {
      writeJSONLine(numbering->progress(document, documentIndex, pageIndex, outputPath));
    } catch (const std::exception&) {
      // A reader that stopped listening to progress does not stop the export.
    }
  };
}

}  // namespace zyvocr
