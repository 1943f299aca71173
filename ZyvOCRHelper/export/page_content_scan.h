// What a source PDF page is made of, read from its objects without changing anything: whether the
// page may be swapped for a new one, its image XObjects, one pass over its content stream (where
// the images are drawn, whether visible text is shown, whether anything else is painted), and from
// those the two page kinds the export rebuilds: a scan (one image filling the page, no visible
// text) that can be redrawn from its own stored JPEG or JPEG 2000 bytes, and an image-only page
// re-rendered at its images' own density. Also whether the structure tree gives the page a
// paragraph with replacement text.
//
// Pages are page dictionaries of a document read with qpdf (a SourcePdf's page objects, or any
// other reader of the file). Every query is pure and never throws.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"

namespace zyvocr {

using platform::imageio::AffineTransform;

enum class PdfImageColorSpaceKind { deviceGray, deviceRGB, iccBased };

struct PdfImageColorSpace {
  PdfImageColorSpaceKind kind = PdfImageColorSpaceKind::deviceRGB;
  // 1 or 3.
  int components = 3;
  // The ICC profile stream of an ICC-based space.
  std::optional<QPDFObjectHandle> iccProfile;
};

enum class PdfRenderingIntent { absoluteColorimetric, relativeColorimetric, perceptual, saturation };

struct DirectEncodedImageProperties {
  PdfImageColorSpace colorSpace;
  bool shouldInterpolate = false;
  std::optional<PdfRenderingIntent> renderingIntent;
};

struct PdfImageResource {
  std::string name;
  base::Size size;
  QPDFObjectHandle stream;
  std::optional<DirectEncodedImageProperties> directEncodedProperties;
};

struct PdfImageResources {
  std::vector<PdfImageResource> images;
  std::int64_t xObjectCount = 0;
};

struct PdfImagePlacement {
  std::string name;
  AffineTransform transform;
};

struct PdfPageContentScanState {
  std::set<std::string> imageNames;
  std::vector<AffineTransform> transformStack{AffineTransform::identity()};
  std::vector<std::int64_t> textRenderingModeStack{0};
  std::vector<PdfImagePlacement> imagePlacements;
  bool requiresRasterization = false;
  bool hasVisibleText = false;
};

// The one full-page image of a scan page.
struct FullPagePdfImage {
  std::string name;
  base::Size pixelSize;
  // Maps the unit square onto the image's place on the page (default user space).
  AffineTransform transform;
  QPDFObjectHandle stream;
  std::optional<DirectEncodedImageProperties> directEncodedProperties;
  // The page paints something besides this image.
  bool requiresRasterOverlay = false;
};

struct RasterizedScanPage {
  // Pixels per point at which the whole page is rendered.
  double scale = 0;
};

// A scan image as its stored bytes, checked by decoding them: ready to be drawn again as it is.
struct EncodedPdfImage {
  enum class Format { jpeg, jpeg2000 };
  Format format = Format::jpeg;
  std::string bytes;
  int width = 0;
  int height = 0;
  DirectEncodedImageProperties properties;
  // The profile's decoded bytes for an ICC-based colour space.
  std::optional<std::string> iccProfile;
};

// The content scan stops (and gives nothing) past these counts, so no page makes it hold memory
// without bound.
struct PdfPageContentScanLimits {
  static constexpr std::size_t graphicsStateDepth = 100'000;
  static constexpr std::size_t imagePlacements = 100'000;
};

bool pageAllowsReplacement(const QPDFObjectHandle& pageDictionary, bool allowAnnotations);
std::optional<PdfImageResources> pdfPageImageResources(const QPDFObjectHandle& pageDictionary);
std::optional<DirectEncodedImageProperties> directEncodedImageProperties(const QPDFObjectHandle& imageDictionary);
std::optional<PdfPageContentScanState> scanPdfPageContent(const QPDFObjectHandle& pageDictionary,
                                                          const std::set<std::string>& imageNames);
std::optional<FullPagePdfImage> fullPagePdfImage(const std::optional<QPDFObjectHandle>& pageDictionary);
std::optional<EncodedPdfImage> encodedImage(const FullPagePdfImage& image);
std::optional<double> pdfRasterSourceScale(const QPDFObjectHandle& pageDictionary);
std::optional<RasterizedScanPage> rasterizedScanPage(const std::optional<QPDFObjectHandle>& pageDictionary);
bool sourcePageContainsParagraphActualText(const std::optional<QPDFObjectHandle>& pageDictionary);
bool paragraphActualTextTargetsPage(const std::optional<QPDFObjectHandle>& object, const QPDFObjectHandle& pageDictionary,
                                    int depth);

// The media box the page is drawn with: its own or inherited, standardised; Letter when it has
// none or an empty one, as the renderer does.
base::Rect pdfPageMediaBox(const QPDFObjectHandle& pageDictionary);

}  // namespace zyvocr
