/*
 * Draws a one-page PDF in memory to stand in for a source page, and maps boxes and annotations
 * from old page to new. The kind of replacement selects a drawing callback, and one shared routine
 * runs it, lays the hidden text over the result, closes the context, reopens the bytes as an
 * editable document and sets the boxes. The media box the callback returns links these steps,
 * since text and boxes are both placed against it. Annotations are a separate step that needs the
 * new page's media box already set. The scan content functions draw nothing: they return a content
 * stream, or no value when the page does not qualify.
 */
#include "ZyvOCRHelper/export/replacement_page.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>

#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/export/page_content_scan.h"
#include "ZyvOCRHelper/export/page_drawing.h"
#include "ZyvOCRHelper/export/page_rasterization.h"
#include "ZyvOCRHelper/pdf-writer/content_balance.h"
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "base/fs/path.h"
#include "base/numeric/numeric.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

using platform::imageio::AffineTransform;
using platform::pdfkit::EditableDocument;
using platform::pdfkit::EditablePage;
using platform::pdfkit::PageBox;

namespace {

// The page's drawing transform of its media box into `rect`, turned by its own rotation plus
// `rotation` (truncated to whole degrees), aspect ratio kept.
AffineTransform drawingTransform(const EditablePage& page, const base::Rect& rect, double rotation) {
  // Boxes and annotations both get their mapping here, so they stay aligned when given the same
  // rectangle and rotation. A rotation of 90.7 counts as 90, and one beyond the range of int is
  // clamped to it.
  return platform::pdfkit::pdfPageDrawingTransform(page.box(PageBox::media), page.rotationAngle(), rect,
                                                   base::numeric::saturatingCast<int>(rotation), true);
}

// Draws the page's content on a context and begins the page; answers the new page's media box.
using DrawReplacementContent =
    std::function<base::Rect(platform::quartz::PdfContext& context, const SourcePdf::Page& page, const std::string& url)>;

// Turns the 0-based index into a 1-based page number and supplies the closing full stop: index 4
// with "a.pdf" gives "5 in a.pdf.".
std::string pageInPath(std::int64_t pageIndex, const std::string& path) {
  return std::to_string(pageIndex + 1) + " in " + path + ".";
}

// Everything a replacement page shares whatever its kind: the page looked up, drawn in memory
// with the invisible text over its content, read back as a document of one page and given the
// source page's boxes.
EditableDocument drawnReplacementPdfPage(const ExportDocumentPayload& document, const SourcePdf& sourcePdf,
                                         std::int64_t pageIndex,
                                         const std::vector<ObservationPayload>& exportObservations,
                                         const DrawReplacementContent& draw) {
  const auto sourcePage = sourcePdf.page(pageIndex);
  if (!sourcePage) throw HelperError("No PDF page " + pageInPath(pageIndex, document.path));
  std::unique_ptr<platform::quartz::PdfContext> context;
  try {
    context = platform::quartz::PdfContext::createInMemory({});
  } catch (const std::exception&) {
    throw HelperError("Could not create a replacement PDF page " + pageInPath(pageIndex, document.path));
  }
  // The open source is registered under this string and the callback draws by the same string, so
  // both uses must keep the identical normalised form. Error messages keep document.path as it was
  // given.
  const std::string url = base::fs::normalizedFilePath(base::fs::expandTilde(document.path));
  // Page imports read the source already open instead of the file, once per page, and find the
  // page where the source's pages were found once, instead of listing its page tree again.
  context->shareImportSource(url, sourcePdf.objects().sharedReader(), sourcePdf.pageObjects());
  // The callback begins the page, so it has to run before any hidden text is drawn. Its own
  // exceptions pass through unchanged.
  const base::Rect mediaBox = draw(*context, *sourcePage, url);
  for (const ObservationPayload& row : observationsWithNonOverlappingTextRows(exportObservations)) {
    drawHiddenText(row, mediaBox, *context);
  }
  // The bytes are read back only after closing, which completes the PDF.
  context->close();

  // Declared outside the try so that it outlives it. An OpenError leaves it empty, and that case,
  // like a page count other than one, ends in the single "Could not read" error below.
  std::optional<EditableDocument> replacement;
  try {
    replacement = EditableDocument::openData(context->data(), "replacement page " + std::to_string(pageIndex + 1));
  } catch (const platform::pdfkit::OpenError&) {
  }
  std::optional<EditablePage> newPage;
  if (replacement && replacement->numberOfPages() == 1) newPage = replacement->page(0);
  if (!newPage) throw HelperError("Could not read replacement PDF page " + pageInPath(pageIndex, document.path));
  carryPageBoxes(sourcePage->objects, *newPage, mediaBox, document.rotationForPage(pageIndex));
  // The document sits inside an optional, so without the explicit move this return would ask for a
  // copy.
  return std::move(*replacement);
}

}  // namespace

EditableDocument preservedContentReplacementPdfPage(const ExportDocumentPayload& document,
                                                    const SourcePdf& sourcePdf, std::int64_t pageIndex,
                                                    const std::vector<ObservationPayload>& exportObservations) {
  const double rotation = document.rotationForPage(pageIndex);
  // The callback captures locals and parameters by reference, which holds because it is called
  // before this call returns. Storing it for later would leave those references dangling.
  return drawnReplacementPdfPage(
      document, sourcePdf, pageIndex, exportObservations,
      [&](platform::quartz::PdfContext& context, const SourcePdf::Page& page, const std::string& url) {
        // The same whole-degree cast as in drawingTransform, so the content turns by the angle
        // used for the boxes.
        return drawVectorPdfPage(context, page, url, pageIndex, base::numeric::saturatingCast<int>(rotation));
      });
}

EditableDocument rasterizedReplacementPdfPage(const ExportDocumentPayload& document, const SourcePdf& sourcePdf,
                                              std::int64_t pageIndex, double scale,
                                              const std::vector<ObservationPayload>& exportObservations,
                                              const SettingsPayload& settings) {
  const double rotation = document.rotationForPage(pageIndex);
  return drawnReplacementPdfPage(
      document, sourcePdf, pageIndex, exportObservations,
      [&](platform::quartz::PdfContext& context, const SourcePdf::Page& page, const std::string& url) {
        return drawRasterizedPdfPage(context, page.page, url, pageIndex, base::numeric::saturatingCast<int>(rotation),
                                     scale, settings);
      });
}

EditableDocument replacementPdfPage(const ExportDocumentPayload& document, const SourcePdf& sourcePdf,
                                    std::int64_t pageIndex, const PdfPageReplacement& replacement,
                                    const std::vector<ObservationPayload>& exportObservations,
                                    const SettingsPayload& settings) {
  // The kind decides which accessor holds a value: rasterizedPage() is dereferenced for the two
  // rasterized kinds and scanImage() for scan, both without a check. Scan leaves the switch and is
  // handled below it.
  switch (replacement.kind()) {
    case PdfPageReplacement::Kind::preservedContent:
      return preservedContentReplacementPdfPage(document, sourcePdf, pageIndex, exportObservations);
    case PdfPageReplacement::Kind::rasterizedScan:
    case PdfPageReplacement::Kind::repairedTextLayer:
      return rasterizedReplacementPdfPage(document, sourcePdf, pageIndex, replacement.rasterizedPage()->scale,
                                          exportObservations, settings);
    case PdfPageReplacement::Kind::scan:
      break;
  }
  const FullPagePdfImage& image = *replacement.scanImage();
  const double rotation = document.rotationForPage(pageIndex);
  return drawnReplacementPdfPage(
      document, sourcePdf, pageIndex, exportObservations,
      [&](platform::quartz::PdfContext& context, const SourcePdf::Page&, const std::string& url) {
        return drawReplacementScanPage(context, sourcePdf, url, pageIndex, rotation, image, settings);
      });
}

void carryPageBoxes(const EditablePage& from, EditablePage& to, const base::Rect& outputMediaBox,
                    double requestedRotation) {
  // One transform serves all the boxes. For example, an unrotated 600 by 800 page turned by 90
  // into an 800 by 600 box maps a crop box inset by 50 on every side to (50, 50)-(750, 550), still
  // inset by 50.
  const AffineTransform t = drawingTransform(from, outputMediaBox, requestedRotation);
  for (PageBox which : platform::pdfkit::allPageBoxes) to.setBox(which, t.applyToRect(from.box(which)));
}

platform::quartz::PageBoxes carriedPageBoxes(const EditablePage& from, const base::Rect& outputMediaBox,
                                             double requestedRotation) {
  const AffineTransform t = drawingTransform(from, outputMediaBox, requestedRotation);
  const auto mapped = [&](PageBox which) -> std::optional<base::Rect> {
    const base::Rect box = t.applyToRect(from.box(which));
    // The tolerance absorbs rounding in the transform: an edge at 611.9999999 counts as 612, while
    // one at 611.999 is a real difference and keeps the box.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-6; };
    if (near(box.minX(), outputMediaBox.minX()) && near(box.minY(), outputMediaBox.minY()) &&
        near(box.maxX(), outputMediaBox.maxX()) && near(box.maxY(), outputMediaBox.maxY())) {
      return std::nullopt;
    }
    return box;
  };
  // The values are matched by position, so this order must follow the field order of PageBoxes.
  return {mapped(PageBox::crop), mapped(PageBox::bleed), mapped(PageBox::trim), mapped(PageBox::art)};
}

void carryPageAnnotations(const EditablePage& from, EditablePage& to, double rotation) {
  const auto annotations = from.annotations();
  if (annotations.empty()) return;
  // Reads the media box of the new page, which must therefore be final before annotations are
  // carried.
  const AffineTransform t = drawingTransform(from, to.box(PageBox::media), rotation);
  for (const platform::pdfkit::PdfAnnotation& annotation : annotations) {
    // A PDF link can hold its target directly or through an action, so both forms are tested.
    if (annotation.hasDestination || annotation.hasGoToAction()) {
      throw HelperError(
          "This PDF has internal annotation links that cannot be safely moved while adding searchable text. Export a "
          "flattened copy instead.");
    }
    // A failure here also leaves the annotations copied earlier on the new page.
    try {
      to.addAnnotationCopy(annotation, t);
    } catch (const std::exception&) {
      throw HelperError("Could not preserve a PDF annotation while adding searchable text.");
    }
  }
}

std::optional<std::string> preservedScanSourceContent(const SourcePdf::Page& sourcePage) {
  // These catalog entries can tie the document to its existing page content; a structure tree, for
  // instance, refers to marked content that the new stream would no longer contain.
  if (catalogHoldsAnyOf(sourcePage, {"StructTreeRoot", "AcroForm", "OCProperties", "Perms"})) return std::nullopt;
  const QPDFObjectHandle page = sourcePage.objects.dictionary();
  if (!ZyvOCRPdfContentBalance::allowsOverlay(page)) return std::nullopt;
  const auto image = fullPagePdfImage(page);
  if (!image || image->requiresRasterOverlay) return std::nullopt;
  QPDFObjectHandle stream = image->stream;
  if (!stream.isStream()) return std::nullopt;
  QPDFObjectHandle dictionary = stream.getDict();
  // Presence alone refuses the image, even "/ImageMask false". A stencil mask paints in the
  // current fill colour, which the new content does not set, and the last three keys describe data
  // kept in an external file.
  for (const char* key : {"/ImageMask", "/OC", "/Alternates", "/F", "/FFilter", "/FDecodeParms"}) {
    if (dictionary.hasKey(key)) return std::nullopt;
  }
  // The stream refers to the image by its resource name, so the page must keep the resources that
  // define that name.
  return scanImageContent(image->name, image->transform);
}

std::optional<std::string> scanImageContent(std::string_view name, const AffineTransform& transform) {
  const double numbers[] = {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty};
  for (double v : numbers) {
    // The size limit also bounds the text below: a sign, 8 digits, a point and 17 decimals make 27
    // characters, well within the 64-byte buffer, so the conversion's error code is not consulted.
    if (!std::isfinite(v) || !(std::fabs(v) < 100'000'000)) return std::nullopt;
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 1 || byte > 127) return std::nullopt;
  }
  // The serialised name escapes every delimiter and keeps to ASCII.
  const std::string serialized = ZyvOCRPdfSyntax::serialize(ZyvOCRPdfSyntax::Value::makeName(std::string(name)));
  std::string content = "q\n";
  for (std::size_t i = 0; i < 6; ++i) {
    // As "%.17f" formats in the POSIX locale, whatever locale the process runs in.
    char buffer[64];
    // Fixed format matters because PDF numbers have no exponent form: 0.5 becomes
    // "0.50000000000000000". No terminator is written, so the text ends at written.ptr.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, numbers[i], std::chars_format::fixed, 17);
    if (i > 0) content += ' ';
    content.append(buffer, written.ptr);
  }
  // An image fills the unit square, so a matrix of 612 0 0 792 0 0 stretches it over a 612 by 792
  // page. The closing Q undoes the matrix for whatever content follows.
  content += " cm\n" + serialized + " Do\nQ\n";
  return content;
}

}  // namespace zyvocr
