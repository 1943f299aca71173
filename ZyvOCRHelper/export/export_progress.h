// Progress of an export: the callback every road calls once per finished output page, and the one
// that turns those calls into "export-progress" lines numbered across the whole request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// Called after each finished output page with the document, its index within the whole export,
// the page's index within the document (from 0) and the output path the road reports.
using PageExportedCallback = std::function<void(const ExportDocumentPayload& document, std::int64_t documentIndex,
                                                std::int64_t pageIndex, const std::string& outputPath)>;

// Writes one progress line per call, numbered by the page counts of `request` as received (a copy
// is kept). A line that cannot be written is dropped and the export goes on.
PageExportedCallback progressLineWriter(const ExportRequest& request);

}  // namespace zyvocr
