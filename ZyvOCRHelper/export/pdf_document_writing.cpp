/*
 * Every overload ends in one routine that writes to a staging file, checks it and installs it
 * last, so an earlier failure leaves the output path alone. A failed write or page check gives an
 * empty result, while a throwing afterWrite, a cancel noticed before installation and installation
 * errors reach the caller as exceptions.
 */
#include "ZyvOCRHelper/export/pdf_document_writing.h"

#include <exception>
#include <functional>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"

namespace zyvocr {

bool tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                   const std::filesystem::path& outputURL) {
  return tryWritePdfDocumentAtomically(document, ExportOutput{outputURL, std::nullopt}).has_value();
}

namespace {

// Writes through `write` into a staging file, checks it holds `pageCount` pages and installs it.
std::optional<std::filesystem::path> tryWriteStaged(
    std::int64_t pageCount, const ExportOutput& output,
    const std::function<void(const std::filesystem::path&)>& write, const std::function<void()>& afterWrite = {}) {
  const ExportStagingLocation staging = createExportStagingLocation(output.url);
  // Has to stay a named local, so that it lasts until the installation has finished.
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
  try {
    write(staging.fileURL);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Called outside the try, so its refusal is thrown on rather than turned into an empty result.
  if (afterWrite) afterWrite();
  if (!isValidTemporaryPdf(staging.fileURL, pageCount)) return std::nullopt;
  throwIfExportTerminationRequested();
  return installExportOutput(staging.fileURL, output, pageCount);
}

}  // namespace

std::optional<std::filesystem::path> tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                                                   const ExportOutput& output) {
  return tryWriteStaged(document.numberOfPages(), output,
                        [&document](const std::filesystem::path& file) { document.write(file); });
}

std::optional<std::filesystem::path> tryWritePdfDocumentAtomically(platform::pdfkit::EditableDocument&& document,
                                                                   const ExportOutput& output,
                                                                   const std::function<void()>& afterWrite) {
  // The page count is read here, before the lambda moves the document away.
  return tryWriteStaged(document.numberOfPages(), output, [&document](const std::filesystem::path& file) {
    // The local takes the document over and is destroyed when the lambda returns, ahead of
    // afterWrite and the page check.
    const platform::pdfkit::EditableDocument written = std::move(document);
    written.write(file);
  }, afterWrite);
}

}  // namespace zyvocr
