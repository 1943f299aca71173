#include "ZyvOCRHelper/export/pdf_document_writing.h"

#include <exception>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"

namespace zyvocr {

bool tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                   const std::filesystem::path& outputURL) {
  const ExportStagingLocation staging = createExportStagingLocation(outputURL);
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
  const std::int64_t pageCount = document.numberOfPages();
  try {
    document.write(staging.fileURL);
  } catch (const std::exception&) {
    return false;
  }
  if (!isValidTemporaryPdf(staging.fileURL, pageCount)) return false;
  throwIfExportTerminationRequested();
  installTemporaryExport(staging.fileURL, outputURL, pageCount);
  return true;
}

}  // namespace zyvocr
