#include "ZyvOCRHelper/export/rebuilt_export.h"

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/export/page_content_scan.h"
#include "ZyvOCRHelper/export/page_drawing.h"
#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/export/pdf_document_writing.h"
#include "ZyvOCRHelper/export/replacement_page.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"
#include "base/fs/path.h"

namespace zyvocr {
namespace {

using platform::quartz::PdfContext;

constexpr const char* kCancelled = "PDF export was cancelled.";

bool cancellationRequested() { return exportTerminationRequested.load() != 0; }

// Request paths as the export opens and names them: tilde expanded, absolute, standardised.
std::string standardizedPath(const std::string& path) { return base::fs::normalizedFilePath(path); }

std::string pageIn(std::int64_t pageIndex, const std::string& path) {
  return std::to_string(pageIndex + 1) + " in " + path + ".";
}

// A PDF of the request, with the reason it cannot be read: a locked file is no broken one, and
// neither is an image.
SourcePdf openSourcePdf(const std::string& url, const std::string& requestPath, const SourceFile* opened) {
  try {
    return opened != nullptr ? SourcePdf::open(*opened) : SourcePdf::open(url);
  } catch (const platform::pdfkit::OpenError& error) {
    using Kind = platform::pdfkit::OpenError::Kind;
    if (error.kind() == Kind::passwordRequired || error.kind() == Kind::unsupportedSecurity) {
      throw HelperError("PDF file is password-protected: " + requestPath + ".");
    }
    throw HelperError("PDF file invalid: " + requestPath + ".");
  } catch (const std::exception&) {
    throw HelperError("PDF file invalid: " + requestPath + ".");
  }
}

// The page's rotation as whole degrees; a rotation that cannot turn a page fails the page.
int pageRotation(const ExportDocumentPayload& document, std::int64_t pageIndex, const std::string& url) {
  const auto degrees = wholeRotationDegrees(document.rotationForPage(pageIndex));
  if (!degrees) throw HelperError("Invalid rotation for page " + pageIn(pageIndex, url));
  return *degrees;
}

// An image turns by its full angle (only a PDF page turns by whole degrees).
PreparedPageImage prepareImage(const std::string& url, double rotation, const SettingsPayload& settings) {
  Image image = renderImage(url, rotation, std::nullopt, true);
  auto stored = storedPageImage(url, image, rotation, settings);
  return {std::move(image), std::move(stored)};
}

// Draws the image over the whole page (0, 0, its size), which it begins; returns that rectangle.
base::Rect drawImagePage(PdfContext& context, const PreparedPageImage& prepared, const std::string& url) {
  const base::Rect page{0, 0, prepared.image.size().width, prepared.image.size().height};
  beginExportPage(context, page);
  const auto bitmap = directCGImage(prepared.image);
  if (!bitmap) throw HelperError("Could not get CG image for " + url + ".");
  const auto drawn = prepared.stored ? context.addImage(prepared.stored->dictionary, prepared.stored->data)
                                     : context.addRGBAImage(bitmap->width(), bitmap->height(), bitmap->bytes());
  context.drawImage(drawn, page);
  return page;
}

// What a PDF page needs, decided before anything is drawn.
struct PagePlan {
  std::vector<ObservationPayload> exportObservations;
  std::optional<FullPagePdfImage> scanImage;
  std::optional<double> rasterScale;
  std::optional<PdfPageReplacementDecision> repair;
  std::optional<double> repairScale;
  bool drawText = true;
};

PagePlan planPage(const ExportDocumentPayload& document, std::int64_t pageIndex, const SettingsPayload& settings,
                  const std::optional<SourcePdf::Page>& sourcePage) {
  const std::vector<ObservationPayload> observations = document.observationsForPage(pageIndex);
  const std::string text = exportPageText(document, pageIndex, settings);
  const bool trusted = document.trustsObservationTextSubsequence(pageIndex);

  PagePlan plan;
  plan.exportObservations = resolveExportObservations(observations, text, trusted, settings);
  std::string searchText = text;
  if (!settings.shouldEmbedMarkdownTablesInPdf()) {
    plan.exportObservations = observationsFlatteningTableFormatting(plan.exportObservations, text);
    searchText = textFlatteningTableFormatting(text);
  }
  bool coverOK = true;
  if (pageFlattensTableFormatting(text, observations, settings)) {
    coverOK = exportObservationsFullyCoverSearchableText(searchableOverlayCoverageText(searchText),
                                                         plan.exportObservations);
  }

  const bool flatten = settings.flattenPdfContent;
  std::optional<QPDFObjectHandle> dictionary;
  if (sourcePage) dictionary = sourcePage->objects.dictionary();
  const std::string sourceText = normalizedSearchableText(sourcePage ? sourcePageString(sourcePage->page) : "");
  bool textNeeded = true;
  if (!flatten && sourceText == normalizedSearchableText(searchText)) {
    // The page already says what it is to carry; only a doubtful text layer is looked at again.
    textNeeded = (trusted || sourcePageContainsParagraphActualText(dictionary)) &&
                 exportObservationsFullyCoverSearchableText(searchText, plan.exportObservations);
  }
  const bool sourceHasText = !sourceText.empty();

  if (textNeeded && coverOK && sourceHasText) {
    plan.scanImage = fullPagePdfImage(dictionary);
    if (!plan.scanImage) {
      if (const auto raster = rasterizedScanPage(dictionary)) plan.rasterScale = raster->scale;
    }
  }
  const bool replaced = plan.scanImage || plan.rasterScale;
  if (sourcePage && coverOK && !replaced) {
    plan.repair = sourceTextRepairForPage(document, *sourcePage, pageIndex, plan.exportObservations);
    if (plan.repair && plan.repair->kind.kind() == PdfPageReplacement::Kind::repairedTextLayer) {
      plan.repairScale = plan.repair->kind.rasterizedPage()->scale;
    }
  }
  plan.drawText = replaced || flatten || !sourceHasText || plan.repair.has_value();
  return plan;
}

}  // namespace

void drawExportPage(PdfContext& context, const ExportDocumentPayload& document, std::int64_t pageIndex,
                    const SettingsPayload& settings, const SourcePdf* preservedPdfDocument,
                    std::optional<PreparedPageImage> preparedImage) {
  const std::string url = standardizedPath(document.path);
  const int rotation = pageRotation(document, pageIndex, url);
  const bool flatten = settings.flattenPdfContent;
  std::optional<SourcePdf::Page> sourcePage;
  if (!flatten && preservedPdfDocument != nullptr) sourcePage = preservedPdfDocument->page(pageIndex);
  const PagePlan plan = planPage(document, pageIndex, settings, sourcePage);

  // The source page the vector, raster and scan ways draw from.
  const auto pdfPage = [&]() -> SourcePdf::Page {
    if (preservedPdfDocument == nullptr) throw HelperError("PDF file invalid: " + url + ".");
    auto page = sourcePage ? sourcePage : preservedPdfDocument->page(pageIndex);
    if (!page) throw HelperError("No PDF page " + pageIn(pageIndex, url));
    return std::move(*page);
  };

  base::Rect pageRect;
  if (document.kind != "pdf") {
    // An image document is one picture: every page of it draws the same file with its own rotation.
    const PreparedPageImage image =
        preparedImage ? std::move(*preparedImage) : prepareImage(url, document.rotationForPage(pageIndex), settings);
    pageRect = drawImagePage(context, image, url);
  } else if (flatten) {
    pageRect = drawFlattenedPdfPage(context, preservedPdfDocument, url, pageIndex, rotation, settings);
  } else if (plan.repairScale && preservedPdfDocument != nullptr) {
    pageRect = drawRasterizedPdfPage(context, pdfPage().page, url, pageIndex, rotation, *plan.repairScale, settings);
  } else if (plan.scanImage) {
    if (preservedPdfDocument == nullptr) throw HelperError("PDF file invalid: " + url + ".");
    pageRect = drawReplacementScanPage(context, *preservedPdfDocument, url, pageIndex, rotation, *plan.scanImage,
                                       settings);
  } else if (plan.rasterScale) {
    pageRect = drawRasterizedPdfPage(context, pdfPage().page, url, pageIndex, rotation, *plan.rasterScale, settings);
  } else {
    pageRect = drawVectorPdfPage(context, pdfPage(), url, pageIndex, rotation);
  }
  if (document.kind == "pdf" && preservedPdfDocument != nullptr) {
    // The page frames what its source framed: crop, bleed, trim and art boxes come along.
    if (const auto framed = sourcePage ? sourcePage : preservedPdfDocument->page(pageIndex)) {
      context.setPageBoxes(carriedPageBoxes(framed->objects, pageRect, rotation));
    }
  }

  if (plan.drawText) {
    const std::vector<ObservationPayload>& lines = plan.repair ? plan.repair->observations : plan.exportObservations;
    for (const ObservationPayload& line : observationsWithNonOverlappingTextRows(lines)) {
      drawHiddenText(line, pageRect, context);
    }
  }
  context.endPage();
}

OpenedSources openRequestSources(const ExportRequest& request, const std::optional<SourceFile>& first) {
  // Each holds a descriptor for the whole export: a request of more PDFs than this reads the rest
  // by path, as every PDF was read before, rather than run out of descriptors.
  constexpr std::size_t kMostOpened = 256;
  OpenedSources sources(request.documents.size());
  std::size_t opened = 0;
  for (std::size_t i = 0; i < request.documents.size() && opened < kMostOpened; ++i) {
    const ExportDocumentPayload& document = request.documents[i];
    if (document.kind != "pdf") continue;
    ++opened;
    if (i == 0 && first) {
      sources[i] = first;
      continue;
    }
    try {
      sources[i] = SourceFile::open(standardizedPath(document.path), document.path);
    } catch (const std::exception&) {
      // Read by its path, where it fails with the error its kind of failure gives.
    }
  }
  return sources;
}

void requireSourcesUnchanged(const OpenedSources& sources) {
  for (const std::optional<SourceFile>& source : sources) {
    if (source) source->requireUnchanged();
  }
}

namespace {

const SourceFile* openedSource(const OpenedSources& sources, std::size_t index) {
  return index < sources.size() && sources[index] ? &*sources[index] : nullptr;
}

}  // namespace

void renderExportPdf(const ExportRequest& request, const std::filesystem::path& temporaryURL,
                     const std::filesystem::path& reportedOutputURL, std::int64_t documentIndexOffset,
                     const PageExportedCallback& onPageExported, const OpenedSources& sources) {
  if (cancellationRequested()) throw HelperError(kCancelled);
  if (request.documents.empty()) throw HelperError("No documents to export.");

  // The first page's size opens the document: a PDF's first page turned by its rotation, or the
  // first image as it will be drawn (made once and drawn on the first page).
  const ExportDocumentPayload& first = request.documents.front();
  const std::string firstURL = standardizedPath(first.path);
  const int firstRotation = pageRotation(first, 0, firstURL);
  std::optional<SourcePdf> heldPdf;
  std::optional<PreparedPageImage> prepared;
  base::Size size;
  if (first.kind == "pdf") {
    heldPdf = openSourcePdf(firstURL, first.path, openedSource(sources, 0));
    if (heldPdf->page(0)) {
      size = transformedPdfMediaBox(heldPdf->page(0)->page, firstRotation).size();
    } else {
      heldPdf.reset();
    }
  }
  if (!heldPdf) {
    prepared = prepareImage(firstURL, first.rotationForPage(0), request.settings);
    size = prepared->image.size();
  }

  base::Rect mediaBox{0, 0, size.width, size.height};
  // Destroyed unclosed on any failure, the context removes the partial file.
  const std::unique_ptr<PdfContext> context = createContext(temporaryURL, mediaBox);
  std::set<std::string> sharedImports;
  for (std::size_t i = 0; i < request.documents.size(); ++i) {
    const ExportDocumentPayload& document = request.documents[i];
    std::optional<SourcePdf> source;
    if (document.kind == "pdf") {
      if (i == 0 && heldPdf) {
        source = std::move(heldPdf);
      } else {
        source = openSourcePdf(standardizedPath(document.path), document.path, openedSource(sources, i));
      }
      // Its pages are copied (flattened pages never are) from the file opened, not from what its
      // path names by now.
      const std::string url = standardizedPath(document.path);
      if (!request.settings.flattenPdfContent && sharedImports.insert(url).second) {
        context->shareImportSource(url, source->objects().sharedReader(), source->pageObjects());
      }
    }
    for (std::int64_t p = 0; p < document.pageCount(); ++p) {
      if (cancellationRequested()) throw HelperError(kCancelled);
      std::optional<PreparedPageImage> image;
      if (i == 0 && p == 0) image = std::exchange(prepared, std::nullopt);
      try {
        drawExportPage(*context, document, p, request.settings, source ? &*source : nullptr, std::move(image));
      } catch (const PageStructureError& error) {
        if (request.documents.size() < 2) throw;
        throw PageStructureError(error.pageIndex(), standardizedPath(document.path));
      }
      if (!cancellationRequested() && onPageExported) {
        onPageExported(document, documentIndexOffset + static_cast<std::int64_t>(i), p, reportedOutputURL.string());
      }
      if (cancellationRequested()) throw HelperError(kCancelled);
    }
  }
  context->close();
  if (cancellationRequested()) throw HelperError(kCancelled);
}

void carryCombinedExportAnnotations(const ExportRequest& request, const std::filesystem::path& temporaryURL,
                                    const OpenedSources& sources) {
  if (request.settings.flattenPdfContent) return;
  constexpr const char* kNotPreserved = "Could not preserve annotations in the combined PDF.";
  std::optional<platform::pdfkit::EditableDocument> combined;
  std::int64_t offset = 0;
  for (std::size_t d = 0; d < request.documents.size(); ++d) {
    const ExportDocumentPayload& document = request.documents[d];
    const std::int64_t count = document.pageCount();
    std::optional<platform::pdfkit::EditableDocument> source;
    if (document.kind == "pdf") {
      try {
        const SourceFile* opened = openedSource(sources, d);
        source = platform::pdfkit::EditableDocument::open(
            opened != nullptr ? opened->openedFile() : std::filesystem::path(standardizedPath(document.path)));
      } catch (const std::exception&) {
        // A source that does not open has no annotations to carry.
      }
    }
    for (std::int64_t i = 0; source && i < count; ++i) {
      const auto page = source->page(i);
      if (!page || page->annotationCount() == 0) continue;
      if (!combined) {
        try {
          combined = platform::pdfkit::EditableDocument::open(temporaryURL);
        } catch (const std::exception&) {
          throw HelperError(kNotPreserved);
        }
      }
      auto target = combined->page(offset + i);
      if (!target) throw HelperError(kNotPreserved);
      carryPageAnnotations(*page, *target, document.rotationForPage(i));
    }
    offset += count;
  }
  if (combined && !tryWritePdfDocumentAtomically(*combined, temporaryURL)) {
    throw HelperError("Could not save annotations in the combined PDF.");
  }
}

}  // namespace zyvocr
