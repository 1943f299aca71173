#include "ZyvOCRHelper/export/pdf_document_writing.h"

#include <exception>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"

namespace zyvocr {

bool tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                   const std::filesystem::path& outputURL) {
  return tryWritePdfDocumentAtomically(document, ExportOutput{outputURL, std::nullopt}).has_value();
}

std::optional<std::filesystem::path> tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                                                   const ExportOutput& output) {
  const ExportStagingLocation staging = createExportStagingLocation(output.url);
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
  const std::int64_t pageCount = document.numberOfPages();
  try {
    document.write(staging.fileURL);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!isValidTemporaryPdf(staging.fileURL, pageCount)) return std::nullopt;
  throwIfExportTerminationRequested();
  return installExportOutput(staging.fileURL, output, pageCount);
}

}  // namespace zyvocr
