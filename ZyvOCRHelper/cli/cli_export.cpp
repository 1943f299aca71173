/*
 * Packs a recognised document and its pages into one export record and runs the helper's export on
 * it.
 */
#include "ZyvOCRHelper/cli/cli_export.h"

#include "ZyvOCRHelper/export/export_command.h"

namespace zyvocr {

ExportDocumentPayload cliExportDocument(const DocumentMetadataPayload& document,
                                        const std::vector<OCRPagePayload>& pages) {
  ExportDocumentPayload record;
  record.path = document.path;
  record.kind = document.kind;
  // The four per-page lists run in parallel: entry i of each belongs to page i, so every page has
  // to add to all of them.
  std::vector<double> rotations;
  std::vector<bool> visual;
  for (const auto& page : pages) {
    rotations.push_back(page.rotation);
    record.observations.push_back(page.observations);
    record.texts.push_back(page.text);
    // Missing evidence counts as false instead of being skipped, which would shift the entries of
    // later pages.
    visual.push_back(page.hasVisualOcrEvidence.value_or(false));
  }
  record.rotations = std::move(rotations);
  record.visualOcrPages = std::move(visual);
  return record;
}

void cliExportSearchablePdf(const std::string& outputPath, const DocumentMetadataPayload& document,
                            const std::vector<OCRPagePayload>& pages, const SettingsPayload& settings) {
  ExportRequest request;
  request.mode = "single";
  request.outputPath = outputPath;
  request.documents.push_back(cliExportDocument(document, pages));
  request.settings = settings;
  (void)exportDocuments(request);
}

}  // namespace zyvocr
