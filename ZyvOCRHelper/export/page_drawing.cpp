/*
 * Redraws one source page as one output page, choosing between copied vectors, the page's stored
 * scan image and a fresh raster. Flattening and scan replacement use the stored image where the
 * page qualifies and fall back to a raster when it cannot be carried over; replacement can also
 * lay a sparse overlay of the page's other marks on the scan. The paths share one PdfContext, so
 * order matters: the chosen path begins the page once, restores any graphics state it changed and
 * returns the page box. Ending the page is left to the caller.
 */
#include "ZyvOCRHelper/export/page_drawing.h"

#include <cmath>
#include <limits>
#include <string>

#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/page_rasterization.h"
#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {
namespace {

using platform::quartz::PdfContext;
using ZyvOCRPdfSyntax::Value;

// Ends an error message with the one-based page number and the closing full stop, so callers add
// neither: index 2 gives "3 in PATH.".
std::string pageIn(std::int64_t pageIndex, const std::filesystem::path& url) {
  return std::to_string(pageIndex + 1) + " in " + url.string() + ".";
}

// Turns an unusable rotation into the same message as a page that cannot be rendered, so callers
// see one kind of failure for both.
int checkedRotation(double rotation, std::int64_t pageIndex, const std::filesystem::path& url) {
  const auto degrees = wholeRotationDegrees(rotation);
  if (!degrees) throw HelperError("Could not render PDF page " + pageIn(pageIndex, url));
  return *degrees;
}

Value name(const char* text) { return Value::makeName(text); }

// The stored bytes as an image XObject with the image's own colour space, interpolation and
// rendering intent.
platform::quartz::XObjectHandle addStoredImage(PdfContext& context, const EncodedPdfImage& image) {
  // Eight bits per component is written for each stored image, whichever of the two formats it
  // has.
  Value::Dictionary dictionary{{"Width", Value::makeInteger(image.width)},
                               {"Height", Value::makeInteger(image.height)},
                               {"BitsPerComponent", Value::makeInteger(8)},
                               {"Interpolate", Value::makeBoolean(image.properties.shouldInterpolate)}};
  // Declared outside the branch because its data is still needed at the end, where it replaces the
  // image's own bytes.
  std::optional<ZyvOCRPdfRasterEncoding::StoredJpeg> jpeg;
  if (image.format == EncodedPdfImage::Format::jpeg) {
    // The filter and the data come from the same result and must be used together, since the
    // filter says how exactly those bytes are coded.
    jpeg = ZyvOCRPdfRasterEncoding::storedJpeg(image.bytes);
    dictionary["Filter"] = jpeg->filter;
  } else {
    dictionary["Filter"] = name("JPXDecode");
  }
  const PdfImageColorSpace& space = image.properties.colorSpace;
  if (image.iccProfile) {
    // N has to match the number of components the image stores per pixel, so it is taken from the
    // image's colour space. The profile becomes a stream object of its own, which the colour space
    // array then refers to.
    const auto profile = context.objectWriter().addStream({{"N", Value::makeInteger(space.components)}}, *image.iccProfile);
    dictionary["ColorSpace"] = Value::makeArray({name("ICCBased"), Value::makeReference(profile)});
  } else {
    // Without a profile, anything that is not device gray is written as DeviceRGB.
    dictionary["ColorSpace"] = name(space.kind == PdfImageColorSpaceKind::deviceGray ? "DeviceGray" : "DeviceRGB");
  }
  if (const auto intent = image.properties.renderingIntent) {
    // Indexed by the numeric value of the intent, so this order must follow the enumeration: a new
    // or moved enumerator needs the same change here.
    const char* names[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Perceptual", "Saturation"};
    dictionary["Intent"] = name(names[static_cast<int>(*intent)]);
  }
  return context.addImage(std::move(dictionary), jpeg ? jpeg->data : image.bytes);
}

// The scan image as its source stores it: its JPEG or JPEG 2000 bytes when they decode, else its
// stream copied undecoded (JBIG2, CCITT, Flate: a scan is never rasterised again just because its
// coding is not one we decode). Nothing for a stencil mask, whose look is the colour the page paints
// it with.
std::optional<platform::quartz::XObjectHandle> storedScanImage(PdfContext& context, const std::filesystem::path& url,
                                                               const FullPagePdfImage& image,
                                                               const std::optional<EncodedPdfImage>& encoded) {
  // Decoded bytes are preferred and end the search here; the checks below concern only an image
  // that is copied undecoded.
  if (encoded) return addStoredImage(context, *encoded);
  QPDFObjectHandle stream = image.stream;  // qpdf's handles are shared references, read through copies
  if (!stream.isStream()) return std::nullopt;
  QPDFObjectHandle stencil = stream.getDict().getKey("/ImageMask");
  if (stencil.isBool() && stencil.getBoolValue()) return std::nullopt;
  try {
    return context.importImage(url, stream);
  } catch (const std::runtime_error&) {
    // A failed import is not fatal: both callers take an empty result as the signal to render the
    // page into a raster instead.
    return std::nullopt;
  }
}

// Begins the page (0, 0, W, H) and draws the scan image where the page placed it.
base::Rect drawImageDirectly(PdfContext& context, const platform::pdfkit::Page& page, int rotation,
                             const FullPagePdfImage& image, const platform::quartz::XObjectHandle& handle) {
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  beginExportPage(context, box);
  // The saved state confines both transforms to the image, so that what is drawn on the page
  // afterwards starts from the page's own coordinates.
  context.saveGState();
  context.concatCTM(
      platform::pdfkit::pdfPageDrawingTransform(page.mediaBox(), page.rotationAngle(), box, rotation, true));
  // The transform added last acts first on what is drawn: the unit square goes through the image's
  // placement into source page space, and from there through the page transform into the output
  // box. Swapping the two calls would misplace the scan.
  context.concatCTM(image.transform);
  context.drawImage(handle, {0, 0, 1, 1});
  context.restoreGState();
  return box;
}

// Draws a raster of the page as the whole output page; returns its box.
base::Rect drawRaster(PdfContext& context, const platform::pdfkit::Page& page, const std::filesystem::path& url,
                      std::int64_t pageIndex, int rotation, base::Size pixelSize, const SettingsPayload& settings,
                      bool printableAnnotations = false) {
  // Rendered before the page begins, because the output page takes its box from the raster. A page
  // that cannot be rendered therefore throws with no output page started.
  const RasterizedPdfPage raster = rasterizedPdfPage(page, url, pageIndex, rotation, pixelSize, printableAnnotations);
  beginExportPage(context, raster.mediaBox);
  const auto encoded = encodedReplacementRasterImage(raster.image, settings, url, pageIndex);
  context.drawImage(context.addEncodedRaster(encoded), raster.mediaBox);
  return raster.mediaBox;
}

// The full-page image that may be drawn directly in place of the flattened page, with its bytes
// when they decode.
std::optional<std::pair<FullPagePdfImage, std::optional<EncodedPdfImage>>> directPageImage(const SourcePdf::Page& page) {
  // Optional content can make what is visible depend on layer settings, so a document that has it
  // is not reduced to a single image here.
  if (page.document.catalogHasKey("OCProperties")) return std::nullopt;
  // These default entries redefine what the device colour spaces mean on the source page. An image
  // moved to a page without those resources could change colour, so such a page is left to the
  // raster path.
  auto resources = pdfPageResources(page.objects.dictionary());
  if (!resources) return std::nullopt;
  QPDFObjectHandle colorSpaces = resources->getKey("/ColorSpace");
  if (colorSpaces.isDictionary()) {
    for (const char* key : {"/DefaultRGB", "/DefaultGray", "/DefaultCMYK"}) {
      if (colorSpaces.hasKey(key)) return std::nullopt;
    }
  }
  auto image = fullPagePdfImage(page.objects.dictionary());
  // An image that does not account for the whole look of the page is refused, since drawing it
  // alone would lose the other marks.
  if (!image || image->requiresRasterOverlay) return std::nullopt;
  // Must run before the image is moved into the pair below. An empty result still returns the
  // image, which the caller may then copy undecoded.
  auto encoded = encodedImage(*image);
  return std::pair{std::move(*image), std::move(encoded)};
}

}  // namespace

// Truncates towards zero, so 90.9 gives 90 and -90.9 gives -90. The range is tested on the
// truncated value before the cast, because converting a double that does not fit into an int is
// undefined behaviour.
std::optional<int> wholeRotationDegrees(double rotation) {
  if (!std::isfinite(rotation) || std::trunc(rotation) < std::numeric_limits<int>::min() ||
      std::trunc(rotation) > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(std::trunc(rotation));
}

base::Rect drawVectorPdfPage(PdfContext& context, const SourcePdf::Page& page, const std::filesystem::path& url,
                             std::int64_t pageIndex, int rotation) {
  const base::Rect box = transformedPdfMediaBox(page.page, rotation);
  platform::quartz::XObjectHandle form;
  try {
    // Imported before the page begins, so a failed import leaves no started page behind. Only
    // runtime errors are renamed to the missing-page message; other exceptions pass through
    // unchanged.
    form = context.importPage(url, static_cast<int>(pageIndex));
  } catch (const std::runtime_error&) {
    throw HelperError("No PDF page " + pageIn(pageIndex, url));
  }
  beginExportPage(context, box);
  context.saveGState();
  context.concatCTM(
      platform::pdfkit::pdfPageDrawingTransform(page.page.mediaBox(), page.page.rotationAngle(), box, rotation, true));
  // The form is drawn in source page coordinates; the transform above turns it and fits it into
  // the output box.
  context.drawForm(form);
  context.restoreGState();
  return box;
}

base::Rect drawRasterizedPdfPage(PdfContext& context, const platform::pdfkit::Page& page,
                                 const std::filesystem::path& url, std::int64_t pageIndex, int rotation, double scale,
                                 const SettingsPayload& settings) {
  // The pixel size follows the turned box, not the stored one: a 600 by 800 page turned by 90
  // degrees at scale 2 asks for 1600 by 1200 pixels.
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  return drawRaster(context, page, url, pageIndex, rotation, {box.width * scale, box.height * scale}, settings);
}

base::Rect drawFlattenedPdfPage(PdfContext& context, const SourcePdf* document, const std::filesystem::path& url,
                                std::int64_t pageIndex, double rotation, const SettingsPayload& settings) {
  // Checked before the document is looked at, so a bad rotation throws even when there is no
  // document.
  const int degrees = checkedRotation(rotation, pageIndex, url);
  std::optional<SourcePdf::Page> page;
  if (document != nullptr) {
    page = document->page(pageIndex);
    // A page with annotations is drawn whole, so that what they show stays on the flat page.
    if (page && page->objects.annotationCount() == 0) {
      if (const auto direct = directPageImage(*page)) {
        // Each of the nested tests may decline without an error, and control then reaches the
        // raster path below. Nothing has been drawn at that point, so the fallback starts on a
        // fresh page.
        if (const auto handle = storedScanImage(context, url, direct->first, direct->second)) {
          return drawImageDirectly(context, page->page, degrees, direct->first, *handle);
        }
      }
    }
  }
  // Covers both a null document and an index the document has no page for.
  if (!page) throw HelperError("Could not render PDF page " + pageIn(pageIndex, url));

  const base::Rect size = transformedPdfMediaBox(page->page, degrees);
  // The resolution is worked out from the page's own dictionary and its turned size in points. An
  // empty result means no usable size exists and stops the export of this page.
  const auto pixelSize = ZyvOCRPdfRasterPolicy::pixelSize(size.size(), pdfRasterSourceScale(page->objects.dictionary()));
  if (!pixelSize) throw HelperError("Invalid raster dimensions for PDF page " + pageIn(pageIndex, url));
  // The last argument asks for the printable annotations to be drawn into the raster; the other
  // callers leave it false.
  return drawRaster(context, page->page, url, pageIndex, degrees, *pixelSize, settings, true);
}

base::Rect drawReplacementScanPage(PdfContext& context, const SourcePdf& document,
                                   const std::filesystem::path& url, std::int64_t pageIndex, double rotation,
                                   const FullPagePdfImage& imageResource, const SettingsPayload& settings) {
  // The page is looked up before the rotation is checked, so a missing page is reported as missing
  // even if the rotation is unusable too.
  const auto page = document.page(pageIndex);
  if (!page) throw HelperError("No PDF page " + pageIn(pageIndex, url));
  const int degrees = checkedRotation(rotation, pageIndex, url);
  const base::Rect box = transformedPdfMediaBox(page->page, degrees);
  const base::Rect raw = page->page.mediaBox();
  // The image's pixel size describes the unturned page, so it is swapped when the turn changes
  // portrait to landscape or back. A 600 by 800 page turned by 90 degrees becomes 800 by 600, and
  // a 1700 by 2200 image then asks for a 2200 by 1700 raster.
  const bool sameOrientation = (raw.height < raw.width) == (box.height < box.width);
  const base::Size rasterPixelSize = sameOrientation
                                         ? imageResource.pixelSize
                                         : base::Size{imageResource.pixelSize.height, imageResource.pixelSize.width};

  const auto encoded = encodedImage(imageResource);
  if (!imageResource.requiresRasterOverlay) {
    if (const auto handle = storedScanImage(context, url, imageResource, encoded)) {
      return drawImageDirectly(context, page->page, degrees, imageResource, *handle);
    }
  }
  // The overlay is laid over the scan's decoded bytes, so without them the whole page is rendered.
  // This is also where an image that could not be copied ends up.
  if (!encoded) return drawRaster(context, page->page, url, pageIndex, degrees, rasterPixelSize, settings);
  const SparseReplacementOverlay overlay = sparseReplacementOverlay(page->page, url, pageIndex, degrees, rasterPixelSize,
                                                                    *encoded, imageResource.transform);
  switch (overlay.kind) {
    case SparseReplacementOverlay::Kind::overlay: {
      // Worked out before anything is drawn, so a failure to align throws while no page has been
      // started.
      const auto destination = sparseReplacementOverlayDestination(box, overlay.pixelSize);
      if (!destination) {
        throw HelperError("Could not align a sparse replacement overlay for PDF page " + pageIn(pageIndex, url));
      }
      // This call begins the page and puts the scan down first; the overlay must follow, as its
      // transparent pixels let the scan show through. The transforms are already restored, so the
      // destination is in output page coordinates.
      drawImageDirectly(context, page->page, degrees, imageResource, addStoredImage(context, *encoded));
      context.saveGState();
      // Drawn without interpolation, so the overlay's pixels stay sharp over the scan.
      const auto bytes = overlay.image->bytes();
      const auto handle = context.addRGBAImage(overlay.image->width(), overlay.image->height(), {bytes.data(), bytes.size()}, false);
      context.drawImage(handle, *destination);
      context.restoreGState();
      return box;
    }
    // Too much differs from the scan for an overlay, so the full page render stands in for the
    // scan and fills the box.
    case SparseReplacementOverlay::Kind::losslessImage: {
      beginExportPage(context, box);
      const auto image = encodedReplacementRasterImage(*overlay.image, settings, url, pageIndex);
      context.drawImage(context.addEncodedRaster(image), box);
      return box;
    }
    // The comparison found no differing pixel, so the scan alone already shows what the page
    // shows.
    case SparseReplacementOverlay::Kind::notNeeded:
      return drawImageDirectly(context, page->page, degrees, imageResource, addStoredImage(context, *encoded));
    // No comparison could be made, so control leaves the switch for the full raster below.
    case SparseReplacementOverlay::Kind::unavailable:
      break;
  }
  return drawRaster(context, page->page, url, pageIndex, degrees, rasterPixelSize, settings);
}

}  // namespace zyvocr
