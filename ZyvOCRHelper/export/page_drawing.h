// Drawing one source PDF page into an export context as an image-only page, so that none of the
// page's own text is carried over: a scan page is redrawn from its own stored JPEG or JPEG 2000
// bytes (with a sparse overlay for whatever else it paints, when replacing a scan), and any other
// page is rendered into a raster within the raster bounds. Each function begins the output page
// and returns its rectangle; the caller draws the text layer into it and ends the page. Messages
// name the page as "page N in PATH".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "ZyvOCRHelper/export/page_content_scan.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/geometry/geometry.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

// The rotation as whole degrees (truncated); nothing when it is not finite or lies outside the
// 32-bit range.
std::optional<int> wholeRotationDegrees(double rotation);

// The page copied as vectors: begins the page (0, 0, W, H) of the page's size turned by its own
// rotation plus `rotation`, and draws the page's content (no annotations) fitted into it. Throws
// HelperError "No PDF page N in PATH." when the page's content cannot be read.
base::Rect drawVectorPdfPage(platform::quartz::PdfContext& context, const SourcePdf::Page& page,
                             const std::filesystem::path& url, std::int64_t pageIndex, int rotation);

// The whole page rendered at `scale` pixels per point of its turned size and encoded under the
// settings' compression: begins the raster's page and returns its box. Throws the errors of the
// page rasters.
base::Rect drawRasterizedPdfPage(platform::quartz::PdfContext& context, const platform::pdfkit::Page& page,
                                 const std::filesystem::path& url, std::int64_t pageIndex, int rotation, double scale,
                                 const SettingsPayload& settings);

// The page as the user saw it, as one image: its content with the appearances of its printable
// annotations (filled-in form values, highlights, ink) drawn in, since a flattened page carries no
// annotations of its own. A scan page without annotations keeps its own image instead.
// Throws HelperError "Could not render PDF page N in PATH." (no document or no such page, or a
// rotation that is not a finite whole number of degrees within 32 bits), "Invalid raster
// dimensions for PDF page N in PATH.", and the errors of the page rasters.
base::Rect drawFlattenedPdfPage(platform::quartz::PdfContext& context, const SourcePdf* document,
                                const std::filesystem::path& url, std::int64_t pageIndex, double rotation,
                                const SettingsPayload& settings);

// Throws HelperError "No PDF page N in PATH.", "Could not align a sparse replacement overlay for
// PDF page N in PATH.", "Could not render PDF page N in PATH." for an unusable rotation, and the
// errors of the page rasters.
base::Rect drawReplacementScanPage(platform::quartz::PdfContext& context, const SourcePdf& document,
                                   const std::filesystem::path& url, std::int64_t pageIndex, double rotation,
                                   const FullPagePdfImage& imageResource, const SettingsPayload& settings);

}  // namespace zyvocr
