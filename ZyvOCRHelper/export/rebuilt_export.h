// The rebuilt export: a new PDF drawn page by page, one output page for every page of every
// document of the request, in order. Each page comes from its source (an image, a PDF page copied
// as vectors, a flattened page, a scan redrawn from its own image or a raster) and, where the
// source's own text is missing, wrong or doubtful, carries the recognised text as an invisible
// layer. The source PDFs' annotations are carried over afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/export/export_progress.h"
#include "ZyvOCRHelper/export/source_file.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/export/image_page_storage.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

// The files of a request's documents, opened once, by document index: nothing for an image, for a
// PDF whose file did not open (it is then read by its path, and fails as it did), or for the PDFs
// past the first 256 of a request (read by their paths).
using OpenedSources = std::vector<std::optional<SourceFile>>;

// Opens the file of every PDF of the request once (see OpenedSources); `first`, when given, is the
// first document's, already open.
OpenedSources openRequestSources(const ExportRequest& request, const std::optional<SourceFile>& first);

// Throws HelperError "PDF file invalid: <path>." for the first opened file that changed in place.
void requireSourcesUnchanged(const OpenedSources& sources);

// An image page ready to draw: the picture turned by its rotation, and the form it is stored in
// (absent: its RGB pixels, Flate-compressed).
struct PreparedPageImage {
  Image image;
  std::optional<StoredPageImage> stored;
};

// Writes every page of the request into a new PDF at temporaryURL and calls onPageExported (when
// given) after each, with the document's index counted from documentIndexOffset and
// reportedOutputURL's path. Throws HelperError: "PDF export was cancelled.", "No documents to
// export.", "Output file handle could not be opened: <path>.", "PDF file invalid: <path as
// requested>.", and the errors of drawExportPage and of the first page's image; a file left
// unfinished is removed. `sources`, when given, holds per document of the request its file, already
// opened (nothing for an image or a file that did not open): it is read instead of opening the
// path again.
void renderExportPdf(const ExportRequest& request, const std::filesystem::path& temporaryURL,
                     const std::filesystem::path& reportedOutputURL, std::int64_t documentIndexOffset,
                     const PageExportedCallback& onPageExported, const OpenedSources& sources = {});

// Begins, draws and ends one output page. `preservedPdfDocument` is the opened source of a PDF
// document (null for images); `preparedImage` the first page's image when it was made for sizing.
// Throws HelperError: "No PDF page N in PATH.", "Could not get CG image for PATH.", "PDF file
// invalid: PATH.", "Invalid rotation for page N in PATH." (not finite or beyond 32 bits), and the
// errors of the page drawing, rasters, replacement decision and image loading.
void drawExportPage(platform::quartz::PdfContext& context, const ExportDocumentPayload& document,
                    std::int64_t pageIndex, const SettingsPayload& settings, const SourcePdf* preservedPdfDocument,
                    std::optional<PreparedPageImage> preparedImage);

// Copies the annotations of the request's source PDFs onto their pages of the combined file
// (nothing in flatten mode, and the file untouched when no page has any). Throws HelperError
// "Could not preserve annotations in the combined PDF.", "Could not save annotations in the
// combined PDF.", and the errors of carrying one page's annotations. `sources` as for
// renderExportPdf.
void carryCombinedExportAnnotations(const ExportRequest& request, const std::filesystem::path& temporaryURL,
                                    const OpenedSources& sources = {});

}  // namespace zyvocr
