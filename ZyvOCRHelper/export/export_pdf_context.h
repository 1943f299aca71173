// What every PDF writer of the export shares: opening an output context, beginning a page with its
// media box, and finding the resources that apply to a source page.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/geometry/geometry.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

// A context writing the PDF file at the path, with the creator "ZyvOCR Electron". `mediaBox` is the
// default page box, updated in place as the platform leaves it. Throws HelperError "Output file
// handle could not be opened: <path>." when the file cannot be created.
std::unique_ptr<platform::quartz::PdfContext> createContext(const std::filesystem::path& filename,
                                                             base::Rect& mediaBox);

// Begins a page whose media box is the rectangle.
void beginExportPage(platform::quartz::PdfContext& context, const base::Rect& mediaBox);

// The page's resource dictionary, its own or the nearest ancestor's along at most 64 dictionaries
// (the page included): the first one with a "Resources" entry decides, and an entry that is not a
// dictionary gives nothing. Nothing for an absent page.
std::optional<QPDFObjectHandle> pdfPageResources(std::optional<QPDFObjectHandle> page);

}  // namespace zyvocr
