#include "ZyvOCRHelper/export/structure_preserving_writer.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/pdf_document_writing.h"
#include "ZyvOCRHelper/export/streaming_pdf_writer.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "base/numeric/numeric.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

namespace fs = std::filesystem;
using platform::pdfkit::EditableDocument;
using platform::pdfkit::EditablePage;
using platform::pdfkit::PageBox;

namespace {

std::string pageInPath(std::int64_t pageIndex, const std::string& path) {
  return std::to_string(pageIndex + 1) + " in " + path + ".";
}

// A requested rotation as whole degrees in 0…359.
int wholeTurnRemainder(double rotation) {
  return platform::pdfkit::normalizedRotation(base::numeric::saturatingCast<long long>(rotation));
}

// Puts the replacement's content on the source page. The page's annotations stay on it, moved by
// the drawing transform of its media box into the replacement's media box (the page turned by its
// own rotation plus the requested one), so each keeps its place on the drawn page. A page linking
// within the document is refused: its destinations would keep the old page's coordinates.
void replacePage(EditablePage& page, const EditablePage& replacement, double rotation) {
  for (const platform::pdfkit::PdfAnnotation& annotation : page.annotations()) {
    if (annotation.hasDestination || annotation.hasGoToAction()) {
      throw HelperError(
          "This PDF has internal annotation links that cannot be safely moved while adding searchable text. Export a "
          "flattened copy instead.");
    }
  }
  const auto transform = platform::pdfkit::pdfPageDrawingTransform(
      page.box(PageBox::media), page.rotationAngle(), replacement.box(PageBox::media),
      base::numeric::saturatingCast<int>(rotation), true);
  page.replaceContent(replacement);
  page.transformAnnotations(transform);
}

// The edited document written through staging: the installed path, or nothing when the write or
// its check failed.
std::optional<fs::path> writeEditedDocument(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                            std::int64_t pageCount, const ReplacementPdfSpool* replacementSpool,
                                            const ExportOutput& output) {
  std::optional<EditableDocument> source;
  try {
    sourceFile.requireUnchanged();
    source.emplace(EditableDocument::open(sourceFile.openedFile()));
  } catch (const std::exception&) {
  }
  if (!source || source->numberOfPages() != pageCount) throw HelperError("PDF file invalid: " + document.path + ".");

  std::vector<EditableDocument> chunks;
  if (replacementSpool != nullptr) {
    for (const ReplacementPdfSpoolChunk& chunk : replacementSpool->chunks) {
      throwIfExportTerminationRequested();
      std::optional<EditableDocument> opened;
      try {
        opened.emplace(EditableDocument::open(chunk.url));
      } catch (const std::exception&) {
      }
      if (!opened || opened->numberOfPages() != chunk.pageCount) {
        throw HelperError("Could not read replacement PDF spool for " + document.path + ".");
      }
      chunks.push_back(std::move(*opened));
    }
  }

  for (std::int64_t index = pageCount - 1; index >= 0; --index) {
    throwIfExportTerminationRequested();
    const ReplacementPdfSpoolPageLocation* location = nullptr;
    if (replacementSpool != nullptr) {
      if (const auto found = replacementSpool->pageLocations.find(index); found != replacementSpool->pageLocations.end()) {
        location = &found->second;
      }
    }
    auto page = source->page(index);
    if (location != nullptr) {
      std::optional<EditablePage> replacement;
      if (location->chunkIndex >= 0 && location->chunkIndex < static_cast<std::int64_t>(chunks.size())) {
        replacement = chunks[static_cast<std::size_t>(location->chunkIndex)].page(location->pageIndex);
      }
      if (!replacement) throw HelperError("Could not read replacement PDF page " + pageInPath(index, document.path));
      if (page) replacePage(*page, *replacement, document.rotationForPage(index));
    } else if (page) {
      if (const int rotation = wholeTurnRemainder(document.rotationForPage(index)); rotation != 0) {
        page->setRotationAngle(page->rotationAngle() + rotation);
      }
    }
  }
  throwIfExportTerminationRequested();
  // The edited document holds the chunks it copies from until it is written; given up to the
  // write, it goes with them before the written file is checked.
  chunks.clear();
  // The write copies from the file as it was opened, or fails the export.
  return tryWritePdfDocumentAtomically(std::move(*source), output, [&] { sourceFile.requireUnchanged(); });
}

}  // namespace

fs::path writePdfWithReplacementSpool(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                      std::int64_t pageCount, const ReplacementPdfSpool* replacementSpool,
                                      const ExportOutput& output, bool allowsStreamingFallback) {
  if (auto written = writeEditedDocument(document, sourceFile, pageCount, replacementSpool, output)) return *written;
  if (!allowsStreamingFallback) throw HelperError("Could not write PDF output: " + output.url.string() + ".");
  bool structured = false;
  try {
    structured = pdfRequiresStructurePreservingWriter(EditableDocument::open(sourceFile.openedFile()));
  } catch (const std::exception&) {
  }
  if (structured) {
    throw HelperError("Could not write the searchable PDF while preserving its annotations and document structure.");
  }
  helperLog("pdfkit-write-failed-streaming-fallback",
            {{"pageCount", pageCount},
             {"replacementCount",
              replacementSpool != nullptr ? static_cast<std::int64_t>(replacementSpool->pageLocations.size()) : 0}});
  return writePdfStreamingWithReplacementSpool(document, sourceFile, pageCount, replacementSpool, output);
}

}  // namespace zyvocr
