// The ToUnicode repair's page texts read through the platform PDF layer (PDFium), as the export
// hands them to the repair probe.
#pragma once

#include <filesystem>
#include <memory>

#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"

namespace zyvocr::ZyvOCRPdfFontRepair {

// Opens `path` for its page texts (each page's string, absent when unreadable); nothing when the
// file does not open. Usable as an OpenTextDocument.
std::shared_ptr<TextDocument> openPlatformTextDocument(const std::filesystem::path& path);

}  // namespace zyvocr::ZyvOCRPdfFontRepair
