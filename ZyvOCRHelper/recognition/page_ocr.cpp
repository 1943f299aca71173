/*
 * Takes one page from its path to recognised observations and text. ocrPage settles the rotation,
 * prepares a bitmap with an orientation, runs barcode detection or text recognition over it and
 * assembles the text, logging each stage. Image files and PDF pages part ways early: an image is
 * detected on a separate preview and then read or rendered at the final rotation, while a PDF page
 * is drawn once and turned through the orientation given to the recogniser. resolvedOCRRotation
 * offers the detection alone to callers that render the page themselves.
 */
#include "ZyvOCRHelper/recognition/page_ocr.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <variant>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/input_expansion.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/bitmap_view.h"
#include "ZyvOCRHelper/recognition/orientation_detection.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/recognition_resolution.h"
#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/unicode/graphemes.h"
#include "platform/imageio/image_source.h"
#include "platform/vision/image_request_handler.h"
#include "platform/vision/vision_error.h"

namespace zyvocr {

namespace {

using platform::imageio::Bitmap;
using platform::vision::BitmapView;
using platform::vision::ImageOrientation;
using platform::vision::ImageRequestHandler;

// Absolute degrees below which a rotation counts as not requested, so 0.0005 still allows
// orientation detection and 0.001 does not.
constexpr double kNoRequestedRotation = 0.001;

// The message counts pages from 1 while the callers count from 0, so index 4 is reported as page
// 5.
std::string noPdfPageMessage(std::int64_t pageIndex, const std::string& path) {
  // pageIndex + 1 cannot overflow for any page a document can hold; the largest index is
  // reported as itself rather than wrapping.
  const std::int64_t number = pageIndex == INT64_MAX ? pageIndex : pageIndex + 1;
  return "No PDF page " + std::to_string(number) + " in " + path + ".";
}

// Page `pageIndex` + 1 of an open document.
platform::pdfkit::Page documentPage(const platform::pdfkit::Document& document, std::int64_t pageIndex,
                                    const std::string& path) {
  std::optional<platform::pdfkit::Page> page;
  // Document::page is asked with a number from 1. The bounds keep negative indexes away from it
  // and keep the addition from overflowing; both cases end in the same error as a page the
  // document does not have.
  if (pageIndex >= 0 && pageIndex < INT64_MAX) page = document.page(pageIndex + 1);
  if (!page) throw HelperError(noPdfPageMessage(pageIndex, path));
  return *page;
}

// The picture the recogniser reads, and how it is turned to be seen upright. It owns its pixels
// so the handler made over it stays valid.
struct PreparedImage {
  // Shared ownership lets the bitmap come from a fresh decode or from an Image that already holds
  // it, and lets ocrPage release it early with a reset.
  std::shared_ptr<const Bitmap> bitmap;
  ImageOrientation orientation = ImageOrientation::up;
  // Goes to the log as imageSource: "url" for a file decoded directly, "rendered" for the other
  // routes.
  const char* source = "rendered";
  std::optional<std::int64_t> pixelWidth;
  std::optional<std::int64_t> pixelHeight;
};

// An image file read as it is stored when the rotation is a whole number of quarter turns. The
// file is decoded with its own orientation applied, so the remaining turn is the quarter-turn
// table applied from orientation 1 (the same picture as applying it to the file's orientation
// over the stored pixels).
std::optional<PreparedImage> directImage(const std::string& path, double rotation) {
  // An empty result from here on is no error: ocrPage then renders the file instead. A rotation of
  // 90 gives one turn and continues, 12.5 gives none and leaves.
  const auto turns = wholeQuarterTurns(rotation);
  if (!turns) return std::nullopt;
  const auto source = platform::imageio::ImageSource::open(path);
  if (!source || !source->typeIdentifier()) return std::nullopt;
  const auto properties = source->properties();
  if (!properties || properties->pixelWidth <= 0 || properties->pixelHeight <= 0) return std::nullopt;
  // The longer side is the requested size, so the thumbnail is asked for at full resolution: a
  // 4000 by 3000 file asks for 4000. The longer side stays the same whichever way the file's own
  // orientation turns the picture.
  auto decoded = source->createThumbnail(std::max(properties->pixelWidth, properties->pixelHeight));
  if (!decoded) return std::nullopt;
  PreparedImage prepared;
  prepared.bitmap = std::make_shared<const Bitmap>(std::move(*decoded));
  // Starting from 1, a rotation of 90 gives orientation 8, 180 gives 3 and 270 gives 6. The pixels
  // themselves stay unturned.
  prepared.orientation = static_cast<ImageOrientation>(exifOrientationAfterQuarterTurns(1, *turns));
  prepared.source = "url";
  // These sizes serve the log alone, so they stay empty when logging is off.
  if (helperLogEnabled()) {
    prepared.pixelWidth = properties->pixelWidth;
    prepared.pixelHeight = properties->pixelHeight;
  }
  return prepared;
}

// A PDF page drawn for recognition at the requested rotation: taken from the page drawn ahead, or
// drawn now from the open document or the file.
Image pdfPageForRecognition(const std::string& path, const std::string& url, std::int64_t pageIndex, double rotation,
                            const platform::pdfkit::Document* pdfDocument, const OCRPageResources& resources) {
  // An error from drawing ahead is rethrown here, so it reaches the caller as if the page had been
  // drawn now. An entry with neither image nor error falls through to a fresh drawing.
  if (resources.renderedAhead != nullptr) {
    if (resources.renderedAhead->failure) std::rethrow_exception(resources.renderedAhead->failure);
    if (resources.renderedAhead->image) {
      Image image = std::move(*resources.renderedAhead->image);
      // Moving from an optional leaves it engaged, so the reset marks the page as taken. A second
      // call with the same entry would draw the page again instead of using an emptied image.
      resources.renderedAhead->image.reset();
      return image;
    }
  }
  const std::uint64_t allowance =
      resources.memoryAllowance > 0 ? resources.memoryAllowance : recognitionMemoryAllowance(1);
  // The open document spares opening the file again. Both routes draw with the same rotation and
  // allowance, so the result does not depend on whether a document was passed.
  if (pdfDocument != nullptr) {
    return renderPdfPageForRecognition(documentPage(*pdfDocument, pageIndex, url), url, pageIndex, rotation, allowance);
  }
  return renderPdfPage(path, pageIndex, [&](const platform::pdfkit::Page& page) {
    return renderPdfPageForRecognition(page, url, pageIndex, rotation, allowance);
  });
}

PreparedImage renderedImage(Image image, ImageOrientation orientation, const std::string& type) {
  PreparedImage prepared;
  prepared.bitmap = directCGImage(image);
  // An Image that yields no bitmap cannot be recognised, and the wording tells barcode jobs from
  // the others.
  if (!prepared.bitmap) {
    throw HelperError(type == "barcode" ? "Could not transform image for barcode recognition."
                                        : "Could not transform image for recognition.");
  }
  prepared.orientation = orientation;
  // Left and right are quarter turns, so the upright picture has its sides exchanged: a bitmap of
  // 2480 by 3508 is logged as 3508 by 2480. The bitmap keeps its own width and height.
  const bool swapsAxes = orientation == ImageOrientation::left || orientation == ImageOrientation::right;
  prepared.pixelWidth = swapsAxes ? prepared.bitmap->height() : prepared.bitmap->width();
  prepared.pixelHeight = swapsAxes ? prepared.bitmap->width() : prepared.bitmap->height();
  return prepared;
}

LogDetails errorFacts(const std::exception& error) {
  // Vision errors bring their own domain and code; other exceptions are translated by
  // platformErrorForm, so the log has the same two fields for both.
  if (const auto* vision = dynamic_cast<const platform::vision::VisionError*>(&error)) {
    return {{"errorDomain", vision->domain()}, {"errorCode", vision->code()}};
  }
  const PlatformErrorForm form = platformErrorForm(error);
  return {{"errorDomain", form.domain}, {"errorCode", form.code}};
}

// Turns each detected barcode into an observation in the handler's order. One without a payload is
// kept with its box, its text starting from an empty string.
std::vector<ObservationPayload> detectBarcodes(const ImageRequestHandler& handler, const SettingsPayload& settings) {
  std::vector<ObservationPayload> observations;
  std::size_t pageBytes = 0;
  for (const auto& barcode : handler.perform(platform::vision::BarcodeDetectionRequest{})) {
    ObservationPayload observation;
    // Passes on what is left of the page's text budget. The min keeps the unsigned subtraction
    // from wrapping: with a limit of 100, 70 bytes used leave 30, and 120 used leave 0.
    observation.text = applyingPostProcessSteps(barcode.payload.value_or(""), settings,
                                                kMaxPageTextBytes - std::min(pageBytes, kMaxPageTextBytes));
    pageBytes += observation.text.size();
    observation.box = RectPayload(barcode.boundingBox);
    observations.push_back(std::move(observation));
  }
  return observations;
}

}  // namespace

double resolvedOCRRotation(const std::string& path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                           double requestedRotation, const SettingsPayload* settings,
                           const platform::pdfkit::Document* pdfDocument, base::threadpool::ThreadPool* passThreads) {
  // Written as a negated less-than so that NaN, which fails the comparison, counts as a requested
  // rotation and is returned unchanged.
  if (settings == nullptr || !settings->autoDetectPageOrientation ||
      !(std::abs(requestedRotation) < kNoRequestedRotation)) {
    return requestedRotation;
  }
  const std::string url = normalizedURL(path);
  const bool isPdf = isPdfDocument(kind, url);
  // Detection needs a small picture only, so the preview is limited to the preview long edge. A
  // PDF page comes from the open document if there is one, otherwise the file is opened for it.
  const Image preview =
      !isPdf ? renderImage(path, requestedRotation, kPageOrientationPreviewLongEdge, true)
      : pdfDocument != nullptr
          ? renderPdfPage(documentPage(*pdfDocument, pageIndex, url), url, pageIndex, requestedRotation,
                          kPageOrientationPreviewLongEdge)
          : renderPdfPage(path, pageIndex, requestedRotation, kPageOrientationPreviewLongEdge);
  // A preview without a bitmap gives the detection no candidate, which decides nothing.
  const auto bitmap = directCGImage(preview);
  if (!bitmap) return requestedRotation;
  const auto correction = detectedPageOrientation(recognitionView(*bitmap), *settings, passThreads);
  // For a requested 0 and a correction of 90, an image gets 90 and a PDF page 270, since the two
  // turn in opposite directions. Without a correction the requested value goes back untouched.
  return correction ? uprightRotation(requestedRotation, *correction, isPdf) : requestedRotation;
}

double uprightRenderRotation(const RenderRequest& request, double rotation) {
  // A request without a page index means the first page, and one without settings passes null,
  // which ends detection before anything is rendered.
  return resolvedOCRRotation(request.path, request.kind, request.pageIndex.value_or(0), rotation,
                             request.settings ? &*request.settings : nullptr, nullptr);
}

OCRPagePayload ocrPage(const std::string& path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                       const std::string& type, double rotation, const SettingsPayload& settings,
                       const platform::pdfkit::Document* pdfDocument, const OCRPageResources& resources) {
  const auto wallStart = std::chrono::system_clock::now();
  const std::string url = normalizedURL(path);
  const bool isPdf = isPdfDocument(kind, url);

  // A PDF page is drawn once: orientation detection reads a reduced copy of the drawing, and the
  // turn it finds is applied to the drawn pixels instead of drawing the page again.
  std::optional<Image> pdfPage;
  // The turn found for a PDF page is kept twice: here as the orientation for the recogniser, and
  // in effectiveRotation as the degrees reported in the result. Both must come from the same
  // correction.
  ImageOrientation pdfPageTurn = ImageOrientation::up;
  double effectiveRotation = rotation;
  if (type == "text") {
    if (!isPdf) {
      effectiveRotation = resolvedOCRRotation(path, kind, pageIndex, rotation, &settings, pdfDocument);
    } else if (settings.autoDetectPageOrientation && std::abs(rotation) < kNoRequestedRotation) {
      // Drawn at the requested rotation and kept, because the preparation step below uses this
      // same drawing. Only the reduced copy made from it goes to detection.
      pdfPage = pdfPageForRecognition(path, url, pageIndex, rotation, pdfDocument, resources);
      const Image preview = resized(*pdfPage, kPageOrientationPreviewLongEdge, true);
      if (const auto bitmap = directCGImage(preview)) {
        if (const auto correction = detectedPageOrientation(recognitionView(*bitmap), settings)) {
          // The two conventions differ here as well: a correction of 90 is reported as 270 for a
          // PDF page, while orientationForCandidate takes the correction as found.
          effectiveRotation = uprightRotation(rotation, *correction, true);
          pdfPageTurn = orientationForCandidate(*correction);
        }
      }
    }
  }

  helperLog("ocr-page-started", {{"path", url},
                                 {"kind", kind},
                                 {"pageIndex", pageIndex},
                                 {"type", type},
                                 {"requestedRotation", rotation},
                                 {"rotation", effectiveRotation},
                                 {"preferredRevision", settings.preferredRevision},
                                 {"languageCount", settings.recognitionLanguages.size()},
                                 {"useLanguageCorrection", settings.useLanguageCorrection},
                                 {"minimumTextHeight", static_cast<double>(settings.minimumTextHeight)}});
  const double preparationStart = helperUptimeSeconds();
  helperLog("ocr-image-preparation-started", {{"pageIndex", pageIndex}});

  PreparedImage prepared;
  try {
    std::optional<PreparedImage> direct;
    // Tried first because it skips the rendering step. If it declines, renderImage puts the
    // rotation into the pixels, which is why that branch passes orientation up; any other value
    // would turn the picture twice.
    if (!isPdf) direct = directImage(url, effectiveRotation);
    if (direct) {
      prepared = std::move(*direct);
    } else if (!isPdf) {
      prepared = renderedImage(renderImage(path, effectiveRotation, std::nullopt, true), ImageOrientation::up, type);
    } else {
      // Still empty when no detection was run, and then rotation and effectiveRotation are equal
      // and pdfPageTurn is up.
      if (!pdfPage) pdfPage = pdfPageForRecognition(path, url, pageIndex, rotation, pdfDocument, resources);
      prepared = renderedImage(std::move(*pdfPage), pdfPageTurn, type);
      // Drops what the move left behind, so that prepared is the holder of the page's pixels
      // during recognition.
      pdfPage.reset();
    }
  } catch (const std::exception& error) {
    LogDetails details{{"pageIndex", pageIndex}, {"durationMs", helperElapsedMilliseconds(preparationStart)}};
    for (auto& fact : errorFacts(error)) details.push_back(std::move(fact));
    helperLog("ocr-image-preparation-failed", details);
    // A bare throw passes on the original exception with its type, so callers can still tell a
    // HelperError from other errors after it has been logged.
    throw;
  }
  helperLog("ocr-image-preparation-completed", {{"pageIndex", pageIndex},
                                                {"durationMs", helperElapsedMilliseconds(preparationStart)},
                                                {"imageSource", prepared.source},
                                                {"pixelWidth", prepared.pixelWidth},
                                                {"pixelHeight", prepared.pixelHeight}});

  OCRPagePayload page;
  page.pageIndex = pageIndex;
  page.rotation = effectiveRotation;
  // Set for text read from PDF pages; barcodes and image files leave the field at its default.
  if (type == "text" && isPdf) page.hasVisualOcrEvidence = true;
  {
    // The handler works on a view into prepared.bitmap, so this block has to end before the bitmap
    // is released. Moving the reset inside it would leave the handler with freed pixels.
    const ImageRequestHandler handler(recognitionView(*prepared.bitmap), prepared.orientation);
    page.observations =
        type == "barcode" ? detectBarcodes(handler, settings) : recognizeText(handler, settings, pageIndex);
  }
  prepared.bitmap.reset();  // the page's pixels go before the text is assembled

  const double assemblyStart = helperUptimeSeconds();
  helperLog("ocr-text-assembly-started",
            {{"pageIndex", pageIndex},
             {"usePostProcessing", settings.usePostProcessing},
             {"applySmartQuotes", settings.usePostProcessing && settings.applySmartQuotes},
             {"wrapMode", std::string(rawValue(settings.wrapMode))},
             {"lineSpacing", settings.lineSpacing}});
  // Barcode observations take this path too, so their page text is assembled under the same
  // settings as recognised lines.
  page.text = textFromObservations(page.observations, settings);
  // Counts graphemes, not bytes: an e followed by a combining accent is one character here.
  const auto textCharacters = static_cast<std::int64_t>(base::unicode::graphemeCount(page.text));
  helperLog("ocr-text-assembly-completed", {{"pageIndex", pageIndex},
                                            {"durationMs", helperElapsedMilliseconds(assemblyStart)},
                                            {"textCharacters", textCharacters}});
  helperLog("ocr-page-completed",
            {{"path", url},
             {"pageIndex", pageIndex},
             {"type", type},
             {"observationCount", page.observations.size()},
             {"textCharacters", textCharacters},
             {"durationMs", std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() -
                                                                                  wallStart)
                                .count()}});
  return page;
}

}  // namespace zyvocr
