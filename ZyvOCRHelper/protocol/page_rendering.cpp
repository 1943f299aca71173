/*
 * Turns one PDF page or image file into a picture and can store a picture as a temporary PNG. A
 * PDF path leads to an open document, its page, a size taken from the turned media box and then a
 * white canvas; an image file is measured, decoded near the wanted size, turned and resized. Both
 * routes compare the pixel size with the bitmap limit before drawing or decoding, so an oversized
 * input fails with its dimensions in the message. Page indexes arrive 0-based, while document
 * lookups count from 1.
 */
#include "ZyvOCRHelper/protocol/page_rendering.h"

#include <cmath>
#include <limits>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/numeric/numeric.h"
#include "base/tempfile/tempfile.h"
#include "pdfium/page_limits.h"
#include "platform/imageio/image_source.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

using platform::imageio::Bitmap;
using platform::imageio::Context;
using platform::pdfkit::Document;
using platform::pdfkit::OpenError;
using platform::pdfkit::Page;

namespace {

// The 1-based page number of a 0-based index, as text (also for the largest index).
std::string pageNumberText(std::int64_t pageIndex) {
  // Adding 1 in 128 bits avoids signed overflow at the largest index: 9223372036854775807 becomes
  // 9223372036854775808, which still fits the unsigned type. Index -1 gives "0" and -5 gives "-4".
  const __int128 number = static_cast<__int128>(pageIndex) + 1;
  if (number >= 0) return std::to_string(static_cast<unsigned long long>(number));
  return "-" + std::to_string(static_cast<unsigned long long>(-number));
}

std::string noPageMessage(std::int64_t pageIndex, std::string_view path) {
  return "No PDF page " + pageNumberText(pageIndex) + " of " + std::string(path) + ".";
}

std::string cannotRenderMessage(std::int64_t pageIndex, std::string_view path) {
  return "Could not render PDF page " + pageNumberText(pageIndex) + " of " + std::string(path) + ".";
}

// Whole degrees of a rotation, when it is finite and fits a 32-bit integer.
std::optional<std::int32_t> truncatedRotation(double rotation) {
  if (!std::isfinite(rotation)) return std::nullopt;
  return base::numeric::exactCast<std::int32_t>(std::trunc(rotation));
}

// Why a picture of w × h pixels cannot be made, naming its size and the limit; nothing when it
// fits (or is too small to have pixels, which the callers handle as before).
std::optional<std::string> oversizeCause(double w, double h, std::string_view what) {
  const double limit = static_cast<double>(platform::imageio::kMaxBitmapPixels);
  // The negated tests let NaN leave here without a cause, while infinity goes on and gets one.
  // Sides are compared as well as the product, so a side beyond the limit is refused even when the
  // other is below 1.
  if (!(w > 0) || !(h > 0) || (w <= limit && h <= limit && w * h <= limit)) return std::nullopt;
  auto number = [](double v) {
    // The bound keeps the cast inside long long, whose maximum is about 9.2e18.
    return std::isfinite(v) && v < 1e18 ? std::to_string(static_cast<long long>(v)) : std::string("too many");
  };
  return "at " + number(w) + " \u00D7 " + number(h) + " pixels the " + std::string(what) +
         " is larger than the limit of " + number(limit) + " pixels";
}

std::string withCause(const std::string& message, const std::string& cause) {
  // Replaces the last character, so message must end in a full stop: "page 3 of a.pdf." becomes
  // "page 3 of a.pdf: " plus the cause and a new full stop.
  return message.substr(0, message.size() - 1) + ": " + cause + ".";
}

std::int32_t saturatedRotation(double rotation) { return base::numeric::saturatingCast<std::int32_t>(rotation); }

std::filesystem::path ensuredTemporaryDirectory() {
  const std::filesystem::path dir = base::tempfile::temporaryDirectory();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw base::fs::FileError::fromErrno(ec.value(), dir, base::fs::FileAccess::write);
  return dir;
}

}  // namespace

base::Rect transformedPdfMediaBox(const Page& page, double rotation) {
  return transformedPdfMediaBox(page.mediaBox(), page.rotationAngle(), rotation);
}

base::Rect transformedPdfMediaBox(const base::Rect& media, int angle, double rotation) {
  // Summed in long long so that an angle saturated at the 32-bit limit cannot overflow. A 612 ×
  // 792 page with its own 90 plus 180 gives 270 and so 792 × 612; with 90 more it gives 180 and
  // the sides stay.
  const int effective = platform::pdfkit::normalizedRotation(static_cast<long long>(angle) + saturatedRotation(rotation));
  if (effective == 90 || effective == 270) return {0, 0, media.height, media.width};
  return {0, 0, media.width, media.height};
}

namespace {

template <class Draw>
auto namingPageLimits(std::string_view path, Draw&& draw) -> decltype(draw()) {
  // Passes draw's result through, void included; exceptions other than a page limit leave
  // unchanged.
  try {
    return draw();
  } catch (const quorrel::pdfium::PageLimitError& e) {
    throw HelperError(quorrel::pdfium::page_limit_message(e.limit(), e.index(), path));
  }
}

}  // namespace

void drawPdfPage(const Page& page, Context& context, std::string_view path, bool printableAnnotations) {
  namingPageLimits(path, [&] { page.draw(context, printableAnnotations); });
}

bool drawPdfPageImageAlone(const Page& page, Context& context, const platform::imageio::AffineTransform& placement,
                           std::string_view path) {
  return namingPageLimits(path, [&] { return page.drawImageAlone(context, placement); });
}

bool applyPdfPageDrawingTransform(const Page& page, const base::Rect& destinationRect, double rotation, Context& context) {
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  // The negated comparisons also catch NaN. They come before the divisions and before the context
  // is touched, so the caller has nothing to undo after false.
  if (!(box.width > 0) || !(box.height > 0) || !(destinationRect.width > 0) || !(destinationRect.height > 0)) {
    return false;
  }
  // The smaller ratio keeps the whole page inside: a 600 × 800 box in 300 × 300 gets min(0.5,
  // 0.375) = 0.375, so it covers 225 × 300 and the translation starts it at x = 37.5, y = 0.
  const double scale = std::fmin(destinationRect.width / box.width, destinationRect.height / box.height);
  context.translateBy(destinationRect.midX() - box.width * scale * 0.5, destinationRect.midY() - box.height * scale * 0.5);
  context.scaleBy(scale, scale);
  // The drawing transform gets a rectangle of exactly the turned page's size: it only turns and
  // places the page; all enlarging and reducing is the context's scale above.
  context.concatenate(platform::pdfkit::pdfPageDrawingTransform(page.mediaBox(), page.rotationAngle(),
                                                                {0, 0, box.width, box.height},
                                                                saturatedRotation(rotation), true));
  return true;
}

Image renderPdfPage(const Page& page, std::string_view path, std::int64_t pageIndex, double rotation,
                    std::optional<double> maxLongEdge) {
  if (!truncatedRotation(rotation)) throw HelperError(cannotRenderMessage(pageIndex, path));
  const base::Rect box = transformedPdfMediaBox(page, rotation);
  const double longSide = std::fmax(box.width, box.height);
  const bool sized = maxLongEdge && *maxLongEdge > 0;
  // A missing, zero, negative or NaN edge leaves the scale at 1, as does an empty box, which
  // avoids dividing by zero. A 612 × 792 page with edge 1584 gets scale 2 and becomes 1224 × 1584.
  const double scale = sized && longSide > 0 ? *maxLongEdge / longSide : 1;
  const double w = box.width * scale;
  const double h = box.height * scale;

  // White covers the whole canvas first, so a page that cannot be placed comes out blank rather
  // than failing. The saved state keeps the page's transform from outlasting the drawing.
  auto drawPage = [&](Context& context, double width, double height) {
    context.setFillColor(1, 1, 1, 1);
    context.fill({0, 0, width, height});
    context.saveGState();
    if (applyPdfPageDrawingTransform(page, {0, 0, width, height}, rotation, context)) drawPdfPage(page, context, path);
    context.restoreGState();
  };

  if (sized) {
    if (!std::isfinite(w) || !std::isfinite(h)) throw HelperError(cannotRenderMessage(pageIndex, path));
    // A canvas needs whole pixels: 595 × 842 at edge 1000 gives a width of 706.65, rounded to 707,
    // and the page is centred in the slightly wider canvas.
    const double width = std::round(w);
    const double height = std::round(h);
    if (const auto cause = oversizeCause(width, height, "page")) {
      throw HelperError(withCause(cannotRenderMessage(pageIndex, path), *cause));
    }
    auto image = makeImage({width, height}, std::nullopt,
                           [&](Context& context) { drawPage(context, width, height); });
    if (!image) throw HelperError(cannotRenderMessage(pageIndex, path));
    return *image;
  }
  // At its own size the page is drawn at the backing scale; one too large for any bitmap is
  // refused here, naming its size, instead of failing later without a cause.
  const double backing = backingScaleFactor();
  // The scale is 1 on this path, so w and h are points, but the limit counts pixels: with a
  // backing factor of 2 a 612 × 792 page is tested as 1224 × 1584.
  if (const auto cause = oversizeCause(std::round(w * backing), std::round(h * backing), "page")) {
    throw HelperError(withCause(cannotRenderMessage(pageIndex, path), *cause));
  }
  return makeImage({w, h}, [&](Context& context) { drawPage(context, w, h); });
}

Image renderPdfPage(std::string_view path, std::int64_t pageIndex, double rotation, std::optional<double> maxLongEdge) {
  const std::string url = normalizedURL(path);
  return renderPdfPage(url, pageIndex, [&](const Page& page) {
    return renderPdfPage(page, url, pageIndex, rotation, maxLongEdge);
  });
}

Image renderPdfPage(std::string_view path, std::int64_t pageIndex, const std::function<Image(const Page&)>& draw) {
  const std::string url = normalizedURL(path);
  // Declared outside the try so the document stays open until draw returns, and errors from draw
  // are not mistaken for a failed open. The page is a local too, so draw must not keep the
  // reference.
  std::optional<Document> document;
  try {
    document.emplace(Document::open(url));
  } catch (const OpenError& e) {
    if (e.kind() == OpenError::Kind::engineUnavailable) {
      throw HelperError("Could not load the PDF engine (libpdfium.so). Set PDFIUM_LIB_PATH to the folder that contains it.");
    }
    throw HelperError("PDF file invalid: " + url + ".");
  }
  // The upper bound guards pageIndex + 1 against signed overflow; a negative or the largest index
  // is reported as a missing page without asking the document.
  const bool numbered = pageIndex >= 0 && pageIndex < std::numeric_limits<std::int64_t>::max();
  const std::optional<Page> page = numbered ? document->page(pageIndex + 1) : std::nullopt;
  if (!page) {
    // No page can mean missing or refused by the engine, so the limit is looked up afterwards to
    // choose the message.
    if (const auto limit = numbered ? document->pageLoadLimit(pageIndex + 1) : std::nullopt) {
      throw HelperError(quorrel::pdfium::page_limit_message(*limit, static_cast<int>(pageIndex), url));
    }
    throw HelperError(noPageMessage(pageIndex, url));
  }
  return draw(*page);
}

Image renderImage(std::string_view path, double rotation, std::optional<double> maxLongEdge, bool allowUpscaling) {
  const std::string url = normalizedURL(path);
  const auto source = platform::imageio::ImageSource::open(url);
  if (!source) throw HelperError("Could not read image: " + url + ".");
  return renderImage(*source, path, rotation, maxLongEdge, allowUpscaling);
}

Image renderImage(const platform::imageio::ImageSource& source, std::string_view path, double rotation,
                  std::optional<double> maxLongEdge, bool allowUpscaling) {
  const std::string url = normalizedURL(path);
  const double edge = maxLongEdge.value_or(0);
  const std::string failure = "Could not read image: " + url + ".";
  const auto sizes = imageSourceSizes(source);
  if (!sizes) throw HelperError(failure);
  if (const auto cause = oversizeCause(sizes->pixels.width, sizes->pixels.height, "image")) {
    throw HelperError(withCause(failure, *cause));
  }

  // With a requested edge the decoder shrinks while loading; otherwise the picture is decoded at
  // its full size. Either way the stored orientation is applied. The decoder never enlarges, so an
  // edge beyond the picture's own asks it for the full size; enlarging it to that edge afterwards
  // must fit a bitmap like any page.
  const double longSide = std::fmax(sizes->pixels.width, sizes->pixels.height);
  if (edge > longSide && allowUpscaling && longSide > 0) {
    // A 1000 × 500 picture with edge 3000 is tested as 3000 × 1500, although the decoder is later
    // asked for 1000.
    const double scale = edge / longSide;
    if (const auto cause = oversizeCause(std::round(sizes->pixels.width * scale),
                                         std::round(sizes->pixels.height * scale), "image")) {
      throw HelperError(withCause(failure, *cause));
    }
  }
  const bool thumbnail = edge > 0 || !imageFilenameMatchesContent(url, source);
  // Rounding up keeps a fractional edge from asking for too few pixels: edge 1200.5 on a
  // 4000-pixel side asks for 1201, and resized() then receives the exact edge.
  const double requested = edge > 0 ? std::ceil(std::fmin(edge, longSide)) : std::ceil(longSide);
  auto bitmap = source.createThumbnail(base::numeric::saturatingCast<std::int64_t>(requested));
  if (!bitmap) throw HelperError(failure);
  // With an edge, one logical unit is one pixel; without one the source's size in points is kept.
  // The bitmap's size must be read here, before the move below.
  const base::Size logical = thumbnail && edge > 0
                                 ? base::Size{static_cast<double>(bitmap->width()), static_cast<double>(bitmap->height())}
                                 : sizes->points;
  Image image(logical, std::make_shared<const Bitmap>(std::move(*bitmap)));
  // Turning precedes resizing, so the edge applies to the turned picture. An absent edge skips
  // resizing, whereas zero or less decodes at full size and still goes through resized().
  image = rotated(image, rotation);
  if (!maxLongEdge) return image;
  return resized(image, *maxLongEdge, allowUpscaling);
}

Image renderDocumentPage(std::string_view path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                         double rotation, std::optional<double> maxLongEdge, bool allowUpscaling,
                         const Document* pdfDocument) {
  const std::string url = normalizedURL(path);
  // For an image file pageIndex and pdfDocument play no part, even when given.
  if (!isPdfDocument(kind, url)) return renderImage(url, rotation, maxLongEdge, allowUpscaling);
  if (pdfDocument == nullptr) return renderPdfPage(url, pageIndex, rotation, maxLongEdge);
  const std::optional<Page> page = pageIndex >= 0 && pageIndex < std::numeric_limits<std::int64_t>::max()
                                       ? pdfDocument->page(pageIndex + 1)
                                       : std::nullopt;
  if (!page) throw HelperError(noPageMessage(pageIndex, url));
  return renderPdfPage(*page, url, pageIndex, rotation, maxLongEdge);
}

std::filesystem::path tempURL(std::string_view extension) {
  return ensuredTemporaryDirectory() / base::tempfile::temporaryName({}, extension);
}

std::filesystem::path saveTemporaryPng(const Image& image) {
  using platform::imageio::PngEncoding;
  const auto bitmap = directCGImage(image);
  if (!bitmap) throw HelperError("Could not create a PNG image encoder.");
  // A missing, full or read-only temporary folder is the file system's error about the file.
  base::tempfile::TempFile file = base::tempfile::TempFile::create({}, "png", ensuredTemporaryDirectory());
  const int fd = file.fd();
  // Keeps the errno of a failed write, which tells a full disk from a picture that could not be
  // encoded.
  int writeError = 0;
  const PngEncoding outcome = platform::imageio::encodePngReporting(
      *bitmap, densityProperties(image, *bitmap), [fd, &writeError](std::span<const std::uint8_t> bytes) {
        writeError = base::fs::writeAll(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return writeError == 0;
      });
  if (outcome != PngEncoding::written) {
    // The path is copied before remove() because the error still names it; removal precedes the
    // throws below, so a partial file does not stay behind.
    const std::filesystem::path path = file.path();
    file.remove();
    if (outcome == PngEncoding::encoderUnavailable) throw HelperError("Could not create a PNG image encoder.");
    if (writeError != 0) throw base::fs::FileError::fromErrno(writeError, path, base::fs::FileAccess::write);
    throw HelperError("Could not encode image as PNG.");
  }
  file.closeFd();
  // Until the answer naming it is out, a termination signal still removes the file.
  return file.keepUntilHandedOver();
}

}  // namespace zyvocr
