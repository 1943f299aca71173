#include "ZyvOCRHelper/export/streaming_pdf_writer.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "base/numeric/numeric.h"
#include "platform/pdfkit/drawing_transform.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

namespace fs = std::filesystem;
using platform::pdfkit::PageBox;

namespace {

// XMP metadata larger than this is not carried over.
constexpr std::size_t kMaximumMetadataBytes = 64u << 20;

constexpr const char* kInfoTexts[] = {"Title", "Author", "Subject", "Keywords", "Creator"};

std::string pageInPath(std::int64_t pageIndex, const std::string& path) {
  return std::to_string(pageIndex + 1) + " in " + path + ".";
}

// The spooled replacement file being drawn from, read with qpdf alone, as the other writers read
// the spool (the pages are this export's own, and their import needs nothing else); switching to
// another closes the previous one, so at most one is open at a time.
class ReplacementFiles {
 public:
  explicit ReplacementFiles(platform::quartz::PdfContext& context) : context_(context) {}

  // The file at `url`, opened when it is not the current one; nothing when it does not open.
  const platform::pdfkit::EditableDocument* open(const fs::path& url) {
    if (current_ && url == currentURL_) return &*current_;
    if (current_) context_.releaseImportedSource(currentURL_);
    current_.reset();
    try {
      current_.emplace(platform::pdfkit::EditableDocument::open(url));
      currentURL_ = url;
      // Its page is imported from the reader already open, not from a second reading of the file.
      context_.shareImportSource(url, current_->sharedReader(), current_->pageObjects());
    } catch (const std::exception&) {
      current_.reset();
      return nullptr;
    }
    return &*current_;
  }

 private:
  platform::quartz::PdfContext& context_;
  std::optional<platform::pdfkit::EditableDocument> current_;
  fs::path currentURL_;
};

// Draws page `index` of `file` upright into a page of its own size: its media box turned by its own
// rotation `angle` plus `rotation`, the other four boxes (`box`) mapped the same way.
void drawPageUpright(platform::quartz::PdfContext& context, const fs::path& file, std::int64_t index,
                     const base::Rect& mediaBox, int angle, double rotation,
                     const std::function<base::Rect(PageBox)>& box, const std::function<HelperError()>& unreadable) {
  const base::Rect size = transformedPdfMediaBox(mediaBox, angle, rotation);
  const auto transform = platform::pdfkit::pdfPageDrawingTransform(mediaBox, angle, size,
                                                                   base::numeric::saturatingCast<int>(rotation), true);
  platform::quartz::XObjectHandle form;
  try {
    form = context.importPage(file, static_cast<int>(index));
  } catch (const std::runtime_error&) {
    throw unreadable();
  }
  const auto mapped = [&](PageBox which) { return transform.applyToRect(box(which)); };
  context.beginPage(size, {mapped(PageBox::crop), mapped(PageBox::bleed), mapped(PageBox::trim), mapped(PageBox::art)});
  context.saveGState();
  context.concatCTM(transform);
  context.drawForm(form);
  context.restoreGState();
  context.endPage();
}

}  // namespace

fs::path writePdfStreaming(const ExportDocumentPayload& document, const SourceFile& sourceFile, std::int64_t pageCount,
                           const StreamingReplacementLocations& replacementLocations, const ExportOutput& output) {
  const std::string outputPath = output.url.string();
  std::optional<SourcePdf> source;
  try {
    source.emplace(SourcePdf::open(sourceFile));
  } catch (const std::exception&) {
  }
  if (!source || source->pageCount() != pageCount || !source->page(0)) {
    throw HelperError("PDF file invalid: " + document.path + ".");
  }

  const ExportStagingLocation staging = createExportStagingLocation(output.url);
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);

  platform::quartz::DocumentInfo info{{"Creator", "ZyvOCR Electron"}};
  for (const char* key : kInfoTexts) {
    if (auto text = source->objects().infoText(key)) info[key] = std::move(*text);
  }
  std::unique_ptr<platform::quartz::PdfContext> context;
  try {
    context = platform::quartz::PdfContext::createWithFile(staging.fileURL, std::move(info));
  } catch (const std::exception&) {
    throw HelperError("Could not create PDF output: " + outputPath + ".");
  }
  if (const auto metadata = source->objects().catalogMetadata(kMaximumMetadataBytes)) context->setMetadata(*metadata);

  // A failure below leaves the context unclosed, and its partial file goes with it.
  std::optional<ReplacementFiles> replacements(std::in_place, *context);
  for (std::int64_t index = 0; index < pageCount; ++index) {
    throwIfExportTerminationRequested();
    if (const auto found = replacementLocations.find(index); found != replacementLocations.end()) {
      const StreamingReplacementPdfPageLocation& location = found->second;
      const auto unreadable = [&] { return HelperError("Could not read replacement PDF page " + pageInPath(index, document.path)); };
      const platform::pdfkit::EditableDocument* file = replacements->open(location.url);
      const auto page = file != nullptr ? file->page(location.pageIndex) : std::nullopt;
      if (!page) throw unreadable();
      drawPageUpright(*context, location.url, location.pageIndex, page->box(PageBox::media), page->rotationAngle(), 0,
                      [&](PageBox which) { return page->box(which); }, unreadable);
    } else {
      const auto missing = [&] { return HelperError("No PDF page " + pageInPath(index, document.path)); };
      const auto page = source->page(index);
      if (!page) throw missing();
      drawPageUpright(*context, sourceFile.openedFile(), index, page->page.mediaBox(), page->page.rotationAngle(),
                      document.rotationForPage(index), [&](PageBox which) { return page->objects.box(which); }, missing);
    }
  }
  throwIfExportTerminationRequested();
  // The readers of the source and of the replacements go before the written file is read back.
  replacements.reset();
  source.reset();
  try {
    context->close();
  } catch (const std::exception&) {
    throw HelperError("Could not write PDF output: " + outputPath + ".");
  }
  context.reset();

  // The pages were copied from the file as it was opened.
  sourceFile.requireUnchanged();
  const TemporaryPdfValidation validation = validateTemporaryPdf(staging.fileURL, pageCount);
  if (!validation.isValid()) {
    helperLog("streaming-pdf-validation-failed", {{"outputPath", outputPath},
                                                  {"expectedPageCount", validation.expectedPageCount},
                                                  {"actualPageCount", validation.actualPageCount},
                                                  {"firstPageReadable", validation.firstPageReadable},
                                                  {"lastPageReadable", validation.lastPageReadable},
                                                  {"fileSize", validation.fileSize}});
    throw HelperError("Could not write PDF output: " + outputPath + ".");
  }
  throwIfExportTerminationRequested();
  return installExportOutput(staging.fileURL, output, pageCount);
}

fs::path writePdfStreamingWithReplacementSpool(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                               std::int64_t pageCount, const ReplacementPdfSpool* replacementSpool,
                                               const ExportOutput& output) {
  StreamingReplacementLocations locations;
  if (replacementSpool != nullptr) {
    const auto chunkCount = static_cast<std::int64_t>(replacementSpool->chunks.size());
    for (const auto& [pageIndex, location] : replacementSpool->pageLocations) {
      if (location.chunkIndex < 0 || location.chunkIndex >= chunkCount) {
        throw HelperError("Could not read replacement PDF page " + pageInPath(pageIndex, document.path));
      }
      locations[pageIndex] = {replacementSpool->chunks[static_cast<std::size_t>(location.chunkIndex)].url,
                              location.pageIndex};
    }
  }
  return writePdfStreaming(document, sourceFile, pageCount, locations, output);
}

}  // namespace zyvocr
