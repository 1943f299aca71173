/*
 * Decides whether a source PDF page can be rebuilt from its images, and at what density.
 * fullPagePdfImage and rasterizedScanPage first ask pageAllowsReplacement, then imageOnlyPage,
 * which lists the image XObjects, runs the content scan over their names and gives up on visible
 * text; pdfRasterSourceScale starts at imageOnlyPage directly. The scan tracks the current
 * transform through a stack, and the placements it records are matched back to the image resources
 * by name. encodedImage takes the result of fullPagePdfImage and checks the stored bytes against
 * it. The search of the structure tree is independent of all this. A failed condition gives an
 * empty or false result.
 */
#include "ZyvOCRHelper/export/page_content_scan.h"

#include <cmath>
#include <map>

#include <qpdf/QPDF.hh>

#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "platform/imageio/encoders.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/quartz/content_scanner.h"
#include "platform/quartz/pdf_objects.h"

namespace zyvocr {
namespace {

using platform::quartz::ContentScanner;
using platform::quartz::OperatorTable;

// Bounds the decoded size of an ICC profile, both when directColorSpace checks it and when
// encodedImage reads it again for output.
constexpr std::size_t kMaximumICCProfileBytes = 4'194'304;
// A stored scan image is read whole; larger ones are rendered instead.
constexpr std::size_t kMaximumStoredImageBytes = 268'435'456;
// Counts arrays as well as dictionaries: an element whose /K is an array uses two levels to reach
// a child, so about 32 nested elements fit when each one holds its children that way.
constexpr int kStructureDepthLimit = 64;
// PDF draws an image into the square from (0,0) to (1,1) of the current space, so transforming
// this square gives the image's place on the page.
const base::Rect kUnitSquare{0, 0, 1, 1};

bool isName(QPDFObjectHandle object, const char* name) { return object.isName() && object.getName() == name; }

// A positive integer entry of a dictionary.
std::optional<std::int64_t> positiveInteger(QPDFObjectHandle dictionary, const char* key) {
  QPDFObjectHandle value = dictionary.getKey(key);
  if (!value.isInteger() || value.getIntValue() <= 0) return std::nullopt;
  return value.getIntValue();
}

// Accepts only colour spaces that can be named again for the same bytes without converting
// samples: the two device names, or a two-item [/ICCBased stream] array with one or three
// components. Indexed, CMYK, Lab and calibrated spaces give nothing, and the image then has no
// direct properties.
std::optional<PdfImageColorSpace> directColorSpace(QPDFObjectHandle colorSpace) {
  if (colorSpace.isName()) {
    if (colorSpace.getName() == "/DeviceRGB") return PdfImageColorSpace{PdfImageColorSpaceKind::deviceRGB, 3, {}};
    if (colorSpace.getName() == "/DeviceGray") return PdfImageColorSpace{PdfImageColorSpaceKind::deviceGray, 1, {}};
    return std::nullopt;
  }
  if (!colorSpace.isArray() || colorSpace.getArrayNItems() != 2) return std::nullopt;
  QPDFObjectHandle profile = colorSpace.getArrayItem(1);
  if (!isName(colorSpace.getArrayItem(0), "/ICCBased") || !profile.isStream()) return std::nullopt;
  QPDFObjectHandle dictionary = profile.getDict();
  QPDFObjectHandle n = dictionary.getKey("/N");
  if (!n.isInteger() || (n.getIntValue() != 1 && n.getIntValue() != 3)) return std::nullopt;
  const int components = static_cast<int>(n.getIntValue());
  if (dictionary.hasKey("/Range")) return std::nullopt;
  QPDFObjectHandle alternate = dictionary.getKey("/Alternate");
  // An alternate given by name must agree with /N. A missing alternate passes, and so does one
  // that is not a name, because the profile itself is checked next.
  if (alternate.isName() && alternate.getName() != (components == 1 ? "/DeviceGray" : "/DeviceRGB")) return std::nullopt;
  const auto bytes = platform::quartz::streamBytes(profile, platform::quartz::StreamForm::decoded, kMaximumICCProfileBytes);
  // The profile's own component count must equal /N. A three-component profile declared with /N 1
  // would otherwise make one-channel samples be read as colour.
  if (!bytes || platform::quartz::iccProfileComponentCount(*bytes) != components) return std::nullopt;
  return PdfImageColorSpace{PdfImageColorSpaceKind::iccBased, components, profile};
}

// The one filter of an image, "/DCTDecode" or "/JPXDecode".
std::optional<std::string> directFilter(QPDFObjectHandle filter) {
  // A one-item array means the same as a bare name. A chain such as [/FlateDecode /DCTDecode] is
  // refused, since its stored bytes are not yet a JPEG file.
  if (filter.isArray()) {
    if (filter.getArrayNItems() != 1) return std::nullopt;
    filter = filter.getArrayItem(0);
  }
  if (!filter.isName() || (filter.getName() != "/DCTDecode" && filter.getName() != "/JPXDecode")) return std::nullopt;
  return filter.getName();
}

// |ln(pageAspect / imageAspect)| within 0.03.
bool aspectMatches(double pageAspect, const base::Size& pixels) {
  // The logarithm makes "too wide" and "too narrow" count alike, at about 3 percent either way. A
  // 2550 x 3300 image on a 612 x 792 page gives 0; a 2480 x 3508 image gives ln(0.7727 / 0.7070) =
  // 0.089 and fails.
  return std::fabs(std::log(pageAspect / (pixels.width / std::fmax(pixels.height, 1.0)))) <= 0.03;
}

double area(const base::Rect& r) { return r.width * r.height; }

// The placed unit square, standardised, cut to the media box; nothing when they do not meet.
std::optional<base::Rect> placedRect(const AffineTransform& transform, const base::Rect& mediaBox) {
  return base::intersection(transform.applyToRect(kUnitSquare), mediaBox);
}

// What the scan test and the image-only test share: the page, its image resources (every XObject
// an image) and the content scan without visible text.
struct ImageOnlyPage {
  PdfImageResources resources;
  PdfPageContentScanState scan;
  base::Rect mediaBox;
};

std::optional<ImageOnlyPage> imageOnlyPage(const QPDFObjectHandle& page) {
  auto resources = pdfPageImageResources(page);
  // The two counts differ as soon as one XObject is a form or a malformed image. Such a page is
  // refused because the content scan does not look inside forms, so text or drawing in there would
  // go unnoticed.
  if (!resources || resources->images.empty() ||
      static_cast<std::int64_t>(resources->images.size()) != resources->xObjectCount) {
    return std::nullopt;
  }
  std::set<std::string> names;
  for (const PdfImageResource& image : resources->images) names.insert(image.name);
  auto scan = scanPdfPageContent(page, names);
  if (!scan || scan->hasVisibleText) return std::nullopt;
  const base::Rect mediaBox = pdfPageMediaBox(page);
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  // Callers divide by both without checking again.
  if (!(mediaBox.width > 0) || !(mediaBox.height > 0)) return std::nullopt;
  return ImageOnlyPage{std::move(*resources), std::move(*scan), mediaBox};
}

std::optional<PdfRenderingIntent> renderingIntentNamed(const std::string& name) {
  if (name == "/AbsoluteColorimetric") return PdfRenderingIntent::absoluteColorimetric;
  if (name == "/RelativeColorimetric") return PdfRenderingIntent::relativeColorimetric;
  if (name == "/Perceptual") return PdfRenderingIntent::perceptual;
  if (name == "/Saturation") return PdfRenderingIntent::saturation;
  return std::nullopt;
}

// Indirect structure elements already searched without success, with the shallowest depth they
// were searched at: a tree that shares elements is then searched once per element and depth,
// never once per path.
using SearchedElements = std::map<QPDFObjGen, int>;

// Depth-first search for a /P structure element that has /ActualText and points to the page.
// Cycles in the tree end at the depth limit, and the map keeps shared elements from being searched
// again along each path that leads to them.
bool targetsPage(QPDFObjectHandle object, QPDFObjectHandle page, int depth, SearchedElements& searched) {
  if (depth >= kStructureDepthLimit || object.isNull()) return false;
  const QPDFObjGen id = object.getObjGen();
  if (id.isIndirect()) {
    const auto found = searched.find(id);
    // A failed search covers later visits at the same depth or deeper, as those could reach no
    // further. An element that failed at depth 10 is skipped at 12 but searched again at 5, where
    // five more levels below it come within the limit.
    if (found != searched.end() && found->second <= depth) return false;
  }
  bool result = false;
  if (object.isDictionary()) {
    QPDFObjectHandle target = object.getKey("/Pg");
    // The element must carry its own /Pg; one inherited from a parent is not considered. Pages are
    // compared by object number and generation, so both must be indirect objects, and an empty
    // /ActualText string still counts.
    if (isName(object.getKey("/Type"), "/StructElem") && isName(object.getKey("/S"), "/P") &&
        object.getKey("/ActualText").isString() && target.isIndirect() && page.isIndirect() &&
        target.getObjGen() == page.getObjGen()) {
      return true;
    }
    // /K may be a single element, an array or a marked-content number. A number falls through both
    // branches of the next call and ends as not found.
    if (object.hasKey("/K")) result = targetsPage(object.getKey("/K"), page, depth + 1, searched);
  } else if (object.isArray()) {
    for (const QPDFObjectHandle& element : object.getArrayAsVector()) {
      if (targetsPage(element, page, depth + 1, searched)) {
        result = true;
        break;
      }
    }
  }
  // Recorded only after the subtree has been searched, and only for indirect objects, since direct
  // ones have no identity to look up. The smaller depth is kept because it stands for the wider
  // search.
  if (!result && id.isIndirect()) {
    auto [entry, inserted] = searched.emplace(id, depth);
    if (!inserted) entry->second = std::min(entry->second, depth);
  }
  return result;
}

}  // namespace

base::Rect pdfPageMediaBox(const QPDFObjectHandle& pageDictionary) {
  return platform::pdfkit::pageBox(pageDictionary, platform::pdfkit::PageBox::media);
}

// Says whether the page has nothing that a newly made page would lose. allowAnnotations lifts the
// annotation test alone; the other tests hold either way.
bool pageAllowsReplacement(const QPDFObjectHandle& pageDictionary, bool allowAnnotations) {
  try {
    QPDFObjectHandle page = pageDictionary;
    if (!allowAnnotations && platform::pdfkit::pageAnnotationCount(page) > 0) return false;
    if (page.hasKey("/UserUnit")) {
      QPDFObjectHandle unit = page.getKey("/UserUnit");
      if (!unit.isNumber()) return false;
      const double value = unit.getNumericValue();
      // Scales are worked out with 72 units to the inch, which holds only for a user unit of 1. A
      // value of 1.0000005 passes as rounding, 2 does not, and NaN or infinity is refused.
      if (!std::isfinite(value) || !(value > 0) || !(std::fabs(value - 1) < 1e-6)) return false;
    }
    // The presence of one of these entries is enough to refuse, whatever its value: they hold
    // actions, presentation timing, transparency grouping, private data or links into the
    // structure tree that belong to the old page.
    for (const char* key : {"/AA", "/Dur", "/Group", "/Metadata", "/PieceInfo", "/PresSteps", "/StructParents", "/Trans",
                            "/VP"}) {
      if (page.hasKey(key)) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<PdfImageResources> pdfPageImageResources(const QPDFObjectHandle& pageDictionary) {
  try {
    auto resources = pdfPageResources(pageDictionary);
    if (!resources) return std::nullopt;
    QPDFObjectHandle xObjects = resources->getKey("/XObject");
    if (!xObjects.isDictionary()) return std::nullopt;
    PdfImageResources result;
    for (const auto& [name, value] : xObjects.getDictAsMap()) {
      // Counted before the entry is examined, so skipped forms and malformed images still show up
      // in the total. imageOnlyPage depends on this difference.
      ++result.xObjectCount;
      QPDFObjectHandle entry = value;
      if (!entry.isStream()) continue;
      QPDFObjectHandle dictionary = entry.getDict();
      const auto width = positiveInteger(dictionary, "/Width");
      const auto height = positiveInteger(dictionary, "/Height");
      if (!isName(dictionary.getKey("/Subtype"), "/Image") || !width || !height) continue;
      // The leading slash is dropped, "/Im0" becoming "Im0", because the scan looks up the operand
      // of Do in this form. An image that cannot be reused directly is still listed, with empty
      // properties.
      result.images.push_back({name.substr(1), {static_cast<double>(*width), static_cast<double>(*height)}, entry,
                               directEncodedImageProperties(dictionary)});
    }
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Takes an image stream or its dictionary and gives properties only if the stored bytes can be
// drawn again unchanged. An empty result does not make the image invalid; it can still count
// towards a page that is rendered.
std::optional<DirectEncodedImageProperties> directEncodedImageProperties(const QPDFObjectHandle& imageDictionary) {
  try {
    QPDFObjectHandle dictionary = imageDictionary;
    if (dictionary.isStream()) dictionary = dictionary.getDict();
    if (!dictionary.isDictionary()) return std::nullopt;
    const auto colorSpace = directColorSpace(dictionary.getKey("/ColorSpace"));
    if (!colorSpace) return std::nullopt;
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    // The entry must be present. PDF lets a JPEG 2000 image leave out its bit depth and colour
    // space, and such an image gets no properties here.
    if (!bits.isInteger() || bits.getIntValue() != 8) return std::nullopt;
    if (!directFilter(dictionary.getKey("/Filter"))) return std::nullopt;
    // Each of these changes how samples are read, masked or shown, and
    // DirectEncodedImageProperties has no field to carry it. Dropping one silently would alter the
    // picture, so its presence refuses the image.
    for (const char* key : {"/Decode", "/DecodeParms", "/OC", "/Alternates", "/Mask", "/SMask", "/SMaskInData",
                            "/ImageMask"}) {
      if (dictionary.hasKey(key)) return std::nullopt;
    }
    DirectEncodedImageProperties properties{*colorSpace, false, std::nullopt};
    if (dictionary.hasKey("/Interpolate")) {
      QPDFObjectHandle interpolate = dictionary.getKey("/Interpolate");
      if (!interpolate.isBool()) return std::nullopt;
      properties.shouldInterpolate = interpolate.getBoolValue();
    }
    if (dictionary.hasKey("/Intent")) {
      QPDFObjectHandle intent = dictionary.getKey("/Intent");
      if (!intent.isName()) return std::nullopt;
      properties.renderingIntent = renderingIntentNamed(intent.getName());
      // An unknown intent refuses the image instead of passing as "none given", so an empty
      // renderingIntent means that the dictionary has no intent.
      if (!properties.renderingIntent) return std::nullopt;
    }
    return properties;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Runs once through the page content, with handlers that update the shared state in stream order.
// The result describes the page only when the whole stream was scanned; a failure or an exceeded
// limit gives nothing, never a partial state.
std::optional<PdfPageContentScanState> scanPdfPageContent(const QPDFObjectHandle& pageDictionary,
                                                          const std::set<std::string>& imageNames) {
  const auto content = platform::quartz::pageContents(pageDictionary);
  if (!content) return std::nullopt;
  PdfPageContentScanState state;
  state.imageNames = imageNames;
  // Kept apart from the scanner's own result, so that a stop caused by a limit yields nothing
  // whatever scan() returns.
  bool overLimit = false;

  OperatorTable table;
  table.setCallback("q", [&](ContentScanner& scanner) {
    // The base entry counts too, so 99,999 nested q operators fit and the next one stops the scan.
    if (state.transformStack.size() >= PdfPageContentScanLimits::graphicsStateDepth) {
      overLimit = true;
      scanner.stop();
      return;
    }
    state.transformStack.push_back(state.transformStack.empty() ? AffineTransform::identity()
                                                                : state.transformStack.back());
    state.textRenderingModeStack.push_back(state.textRenderingModeStack.empty() ? 0
                                                                                : state.textRenderingModeStack.back());
  });
  table.setCallback("Q", [&](ContentScanner&) {
    // The base entry stays, so surplus Q operators cannot empty the stacks, and later cm and Do
    // operators still find a current transform.
    if (state.transformStack.size() > 1) state.transformStack.pop_back();
    if (state.textRenderingModeStack.size() > 1) state.textRenderingModeStack.pop_back();
  });
  table.setCallback("cm", [&](ContentScanner& scanner) {
    std::optional<double> operands[6];
    // Operands come off the stack last first, so the array is filled from index 5 down to 0. If
    // one is missing or not a number, the whole operator is ignored.
    for (int i = 5; i >= 0; --i) operands[i] = scanner.popNumber();
    for (const auto& operand : operands) {
      if (!operand) return;
    }
    const AffineTransform matrix{*operands[0], *operands[1], *operands[2], *operands[3], *operands[4], *operands[5]};
    // PDF applies the newest matrix first and the earlier transform after it. With "1 0 0 1 10 20
    // cm" then "200 0 0 100 0 0 cm", the corner (1,1) goes to (200,100) and then to (210,120).
    if (!state.transformStack.empty()) state.transformStack.back() = state.transformStack.back().after(matrix);
  });
  table.setCallback("Do", [&](ContentScanner& scanner) {
    const auto name = scanner.popName();
    if (!name || !state.imageNames.contains(*name)) return;
    if (state.imagePlacements.size() >= PdfPageContentScanLimits::imagePlacements) {
      overLimit = true;
      scanner.stop();
      return;
    }
    // Each Do adds its own entry with the transform of that moment, so an image drawn twice has
    // two placements.
    state.imagePlacements.push_back(
        {*name, state.transformStack.empty() ? AffineTransform::identity() : state.transformStack.back()});
  });
  table.setCallback("Tr", [&](ContentScanner& scanner) {
    const auto mode = scanner.popInteger();
    // The text mode belongs to the graphics state, which is why it has a stack that q and Q move
    // together with the transforms.
    if (mode && !state.textRenderingModeStack.empty()) state.textRenderingModeStack.back() = *mode;
  });
  const auto showsText = [&](int operands) {
    return [&state, operands](ContentScanner& scanner) {
      // Mode 3 draws nothing, as in the hidden text layer of a scan that was already recognised,
      // so it leaves the page eligible. Other modes count as visible, including 7, which only adds
      // to the clip.
      if (state.textRenderingModeStack.empty() || state.textRenderingModeStack.back() != 3) state.hasVisibleText = true;
      for (int i = 0; i < operands; ++i) scanner.popObject();
    };
  };
  for (const char* op : {"Tj", "TJ", "'"}) table.setCallback(op, showsText(1));
  // This operator takes word spacing, character spacing and the string, hence three operands to
  // discard.
  table.setCallback("\"", showsText(3));
  // Painting, clipping, shading, inline images and graphics state changes can alter the page in
  // ways that placements do not record. Path building and colour operators have no handler, as
  // they mark nothing by themselves.
  for (const char* op : {"S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "sh", "W", "W*", "gs", "ri", "BI", "ID", "EI"}) {
    table.setCallback(op, [&](ContentScanner&) { state.requiresRasterization = true; });
  }
  ContentScanner scanner(*content, table);
  if (!scanner.scan() || overLimit) return std::nullopt;
  return state;
}

// Finds the one image that makes up a scanned page. An image qualifies if it is drawn exactly
// once, covers at least 90 percent of the media box, has the page's proportions and is dense
// enough; the page qualifies only if one image does.
std::optional<FullPagePdfImage> fullPagePdfImage(const std::optional<QPDFObjectHandle>& pageDictionary) {
  if (!pageDictionary || !pageAllowsReplacement(*pageDictionary, false)) return std::nullopt;
  const auto page = imageOnlyPage(*pageDictionary);
  if (!page) return std::nullopt;
  const base::Rect& media = page->mediaBox;
  const double pageAspect = media.width / media.height;

  std::map<std::string, std::vector<const PdfImagePlacement*>> placementsByName;
  for (const PdfImagePlacement& placement : page->scan.imagePlacements) {
    placementsByName[placement.name].push_back(&placement);
  }
  std::optional<FullPagePdfImage> candidate;
  int candidates = 0;
  for (const PdfImageResource& image : page->resources.images) {
    const auto placements = placementsByName.find(image.name);
    if (placements == placementsByName.end() || placements->second.size() != 1) continue;
    const PdfImagePlacement& placement = *placements->second.front();
    const auto covered = placedRect(placement.transform, media);
    if (!covered || !(area(*covered) / (media.width * media.height) >= 0.9)) continue;
    if (!aspectMatches(pageAspect, image.size)) continue;
    // Converts to pixels per inch over the full page and needs 108 in both directions, or 1.5
    // pixels per point. On a 612 x 792 page, 1275 x 1650 pixels give 150 and pass; 850 x 1100 give
    // 100 and fail.
    if (!(std::fmin(image.size.width / media.width * 72, image.size.height / media.height * 72) >= 108)) continue;
    ++candidates;
    candidate = FullPagePdfImage{image.name, image.size, placement.transform, image.stream,
                                 image.directEncodedProperties, false};
  }
  // With two qualifying images, such as a background and a page-sized layer above it, neither can
  // stand for the page alone.
  if (candidates != 1) return std::nullopt;
  for (const PdfImagePlacement& placement : page->scan.imagePlacements) {
    // Even a small extra image sets the flag, because redrawing the scan by itself would lose it.
    if (placement.name != candidate->name) candidate->requiresRasterOverlay = true;
  }
  if (page->scan.requiresRasterization) candidate->requiresRasterOverlay = true;
  return candidate;
}

// Decodes the stored bytes to confirm what the dictionary claims, then returns them undecoded.
// Size, bit depth and component count must all agree, since a mismatch would make the redrawn
// image differ from the source.
std::optional<EncodedPdfImage> encodedImage(const FullPagePdfImage& image) {
  if (!image.directEncodedProperties) return std::nullopt;
  const DirectEncodedImageProperties& properties = *image.directEncodedProperties;
  try {
    QPDFObjectHandle stream = image.stream;
    if (!stream.isStream()) return std::nullopt;
    const auto filter = directFilter(stream.getDict().getKey("/Filter"));
    auto bytes = platform::quartz::streamBytes(stream, platform::quartz::StreamForm::stored, kMaximumStoredImageBytes);
    if (!filter || !bytes) return std::nullopt;
    EncodedPdfImage result;
    result.properties = properties;
    int components = 0;
    int bits = 0;
    if (*filter == "/JPXDecode") {
      // An image decoded from JPEG 2000 data has the default intent, never one the image names.
      if (properties.renderingIntent) return std::nullopt;
      const auto decoded = ZyvOCRPdfRasterEncoding::decodedJpeg2000Properties(*bytes);
      if (!decoded) return std::nullopt;
      result.format = EncodedPdfImage::Format::jpeg2000;
      result.width = decoded->width;
      result.height = decoded->height;
      components = decoded->components;
      bits = decoded->bitsPerComponent;
    } else {
      // The format is not set in this branch, as Format::jpeg is the struct's default.
      const auto decoded = platform::imageio::decodedJpegProperties(*bytes);
      if (!decoded) return std::nullopt;
      result.width = decoded->width;
      result.height = decoded->height;
      components = decoded->components;
      bits = decoded->bitsPerComponent;
    }
    if (!std::isfinite(image.pixelSize.width) || !std::isfinite(image.pixelSize.height) ||
        result.width != image.pixelSize.width || result.height != image.pixelSize.height || bits != 8) {
      return std::nullopt;
    }
    // The bytes are drawn again under the image's own colour space, which must read them as they
    // are: the same number of components.
    if (components != properties.colorSpace.components) return std::nullopt;
    if (properties.colorSpace.iccProfile) {
      result.iccProfile = platform::quartz::streamBytes(*properties.colorSpace.iccProfile,
                                                        platform::quartz::StreamForm::decoded, kMaximumICCProfileBytes);
      if (!result.iccProfile) return std::nullopt;
    }
    result.bytes = std::move(*bytes);
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Gives the highest pixels-per-point density among the drawn images, for pages made of images and
// nothing else. Unlike rasterizedScanPage it does not ask whether the page may be replaced, and it
// refuses a page with other painting.
std::optional<double> pdfRasterSourceScale(const QPDFObjectHandle& pageDictionary) {
  const auto page = imageOnlyPage(pageDictionary);
  if (!page || page->scan.requiresRasterization || page->scan.imagePlacements.empty()) return std::nullopt;
  std::map<std::string, const PdfImageResource*> byName;
  for (const PdfImageResource& image : page->resources.images) byName.emplace(image.name, &image);
  std::optional<base::Rect> bounds;
  double scale = 0;
  for (const PdfImagePlacement& placement : page->scan.imagePlacements) {
    const auto found = byName.find(placement.name);
    if (found == byName.end()) return std::nullopt;
    const AffineTransform& t = placement.transform;
    // The lengths of the image's two edges on the page, which stay right under rotation, where a
    // and d alone could be 0. An image 2550 pixels wide over an edge of 612 points gives about
    // 4.17.
    const double sx = std::hypot(t.a, t.b);
    const double sy = std::hypot(t.c, t.d);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(sx > 0) || !(sy > 0)) return std::nullopt;
    // An image wholly outside the media box adds nothing to the covered area, but its density
    // still enters the scale below.
    if (const auto r = placedRect(t, page->mediaBox)) bounds = bounds ? base::unionRect(*bounds, *r) : *r;
    scale = std::fmax(scale, std::fmax(found->second->size.width / sx, found->second->size.height / sy));
  }
  const base::Rect& media = page->mediaBox;
  // The bounds are one rectangle around all placements, so a page scanned as several strips
  // reaches the 80 percent together although no strip does alone.
  if (!bounds || !(area(*bounds) >= 0.8 * area(media)) || !std::isfinite(scale) || !(scale > 0)) return std::nullopt;
  return scale;
}

std::optional<RasterizedScanPage> rasterizedScanPage(const std::optional<QPDFObjectHandle>& pageDictionary) {
  if (!pageDictionary || !pageAllowsReplacement(*pageDictionary, false)) return std::nullopt;
  const auto page = imageOnlyPage(*pageDictionary);
  if (!page || page->scan.imagePlacements.empty()) return std::nullopt;
  std::map<std::string, const PdfImageResource*> byName;
  for (const PdfImageResource& image : page->resources.images) byName.emplace(image.name, &image);
  const base::Rect& media = page->mediaBox;
  std::optional<base::Rect> bounds;
  double scale = 0;
  for (const PdfImagePlacement& placement : page->scan.imagePlacements) {
    const auto r = placedRect(placement.transform, media);
    if (!r || !(r->width > 0) || !(r->height > 0)) continue;
    bounds = bounds ? base::unionRect(*bounds, *r) : *r;
    // The lookup finds an entry because the scan records only names taken from this same list of
    // images.
    const base::Size& pixels = byName.at(placement.name)->size;
    scale = std::fmax(scale, std::fmin(pixels.width / r->width, pixels.height / r->height));
    // Repeats the estimate with the sides swapped, for images turned by 90 degrees. For 3300 x
    // 2550 pixels filling a 612 x 792 page, the upright reading gives min(5.39, 3.22) = 3.22 and
    // the swapped one min(4.17, 4.17) = 4.17, which is kept.
    scale = std::fmax(scale, std::fmin(pixels.width / r->height, pixels.height / r->width));
  }
  if (!bounds || !(area(*bounds) >= 0.8 * area(media)) || !std::isfinite(scale) || !(scale > 0)) return std::nullopt;
  // Other painting on the page has no pixel density of its own, so the page is rendered at no less
  // than 2 pixels per point before the policy is applied, even if its images are coarser.
  if (page->scan.requiresRasterization) scale = std::fmax(scale, 2.0);
  // The policy decides the final scale from the page size and the wanted density; if it gives
  // none, the page is not rasterized.
  const auto rasterScale = ZyvOCRPdfRasterPolicy::scale(media.size(), scale);
  if (!rasterScale) return std::nullopt;
  return RasterizedScanPage{*rasterScale};
}

bool sourcePageContainsParagraphActualText(const std::optional<QPDFObjectHandle>& pageDictionary) {
  if (!pageDictionary) return false;
  try {
    QPDFObjectHandle page = *pageDictionary;
    QPDF* owner = page.getOwningQPDF();
    // The structure tree hangs off the document's root, so a page handle without an owning
    // document cannot be looked up and counts as having no such paragraph.
    if (owner == nullptr || !page.isDictionary()) return false;
    QPDFObjectHandle root = owner->getRoot().getKey("/StructTreeRoot");
    if (!root.isDictionary() || !root.hasKey("/K")) return false;
    return paragraphActualTextTargetsPage(root.getKey("/K"), page, 0);
  } catch (const std::exception&) {
    return false;
  }
}

bool paragraphActualTextTargetsPage(const std::optional<QPDFObjectHandle>& object, const QPDFObjectHandle& pageDictionary,
                                    int depth) {
  if (!object) return false;
  try {
    // The record of failed searches is valid for one page only, so each call starts with an empty
    // one. A starting depth of 64 or more finds nothing.
    SearchedElements searched;
    return targetsPage(*object, pageDictionary, depth, searched);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zyvocr
