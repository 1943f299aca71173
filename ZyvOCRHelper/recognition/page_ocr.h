// Recognising one page of one document: the final rotation (with optional orientation detection),
// an image for the recogniser (read straight from an image file when a whole number of quarter
// turns allows it, otherwise a rendered page), text lines or barcodes, and the assembled page text.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/render_command.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/threadpool/threadpool.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// The EXIF orientation (1 to 8) of a picture after `turns` further quarter turns counter-clockwise,
// the direction in which image files are rotated: one turn maps 1 2 3 4 5 6 7 8 to 8 5 6 7 4 1 2 3.
// `turns` counts modulo 4, negative values included.
int exifOrientationAfterQuarterTurns(int orientation, std::int64_t turns);

// The number of quarter turns (0 to 3) of a rotation in degrees when it lies within 0.001 of a
// whole number of them once brought into [0, 360); none otherwise (also for NaN and infinities).
std::optional<int> wholeQuarterTurns(double rotation);

// The rotation that turns a page upright, given the correction orientation detection found for it.
// Images turn counter-clockwise, as the detection counts, so the correction is added as found; PDF
// pages turn clockwise, like /Rotate, so a correction c is added as (360 - c) mod 360.
double uprightRotation(double requestedRotation, double correction, bool isPdf);

// The rotation to recognise a page with: the requested one, or, when the settings ask for
// orientation detection and no rotation was requested (|rotation| < 0.001), the requested one
// turned by the detected correction. The preview is rendered at a long edge of 1200 from the open
// document when one is given; the detection's passes run on `passThreads` when given. Throws the renderers' HelperError and "No PDF page <n> in <path>.".
double resolvedOCRRotation(const std::string& path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                           double requestedRotation, const SettingsPayload* settings,
                           const platform::pdfkit::Document* pdfDocument,
                           base::threadpool::ThreadPool* passThreads = nullptr);

// The render command's rotation: orientation detection over the request's page exactly as above,
// with the request's own settings (none: no detection) and no open document.
double uprightRenderRotation(const RenderRequest& request, double rotation);

// A PDF page drawn ahead of its turn for recognition, at the requested rotation and the page's
// recognition resolution, or the error drawing it gave.
struct RenderedPdfPage {
  std::optional<Image> image;
  std::exception_ptr failure;
};

// What a page may use while it is read.
struct OCRPageResources {
  // Bytes for the page's pixels; 0: the worker pool's whole budget (one page at a time).
  std::uint64_t memoryAllowance = 0;
  // The page already drawn, taken instead of drawing it again; PDF pages only.
  RenderedPdfPage* renderedAhead = nullptr;
};

// Recognises one page. `type` "barcode" finds barcodes; any other type reads text, and only "text"
// adds orientation detection and the visual-evidence flag. A PDF page is drawn once, at its
// recognition resolution and the requested rotation; orientation detection reads a reduced copy
// and the detected turn is applied to the drawn page. Throws HelperError when the image cannot be
// prepared and platform::vision::VisionError when recognition fails.
OCRPagePayload ocrPage(const std::string& path, const std::optional<std::string>& kind, std::int64_t pageIndex,
                       const std::string& type, double rotation, const SettingsPayload& settings,
                       const platform::pdfkit::Document* pdfDocument, const OCRPageResources& resources = {});

}  // namespace zyvocr
