/*
 * Flattens one page through the export's own drawing code. The PDF is written in a staging folder
 * and installed at the output path only after drawing and closing succeed, so an exception before
 * that skips the install and gives status 1.
 */
#include "tests/pdftool/flatten_command.h"

#include <cstdio>
#include <exception>

#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/page_drawing.h"
#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr::pdftool {

int flattenCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3 && arguments.size() != 4) {
    std::fputs("usage: zyv-pdftool flatten <in.pdf> <page-index> <out.pdf> [rotation]\n", stderr);
    return 2;
  }
  try {
    // Text that is not a number throws here and ends as status 1, not as a usage error.
    const std::int64_t pageIndex = std::stoll(arguments[1]);
    const double rotation = arguments.size() == 4 ? std::stod(arguments[3]) : 0;
    const SourcePdf document = SourcePdf::open(arguments[0]);
    const ExportStagingLocation staging = createExportStagingLocation(arguments[2]);
    // Declared before the drawing so that its destructor also runs when a later step throws.
    const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
    base::Rect box{0, 0, 612, 792};
    auto context = createContext(staging.fileURL, box);
    // Lossless rasters, as an export without image compression makes them.
    SettingsPayload settings;
    settings.compressImages = false;
    const base::Rect page = drawFlattenedPdfPage(*context, &document, arguments[0], pageIndex, rotation, settings);
    // Close before installing, so that the finished file is what gets installed.
    context->close();
    installTemporaryExport(staging.fileURL, arguments[2], 1);
    std::printf("page %g x %g\n", page.width, page.height);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", errorMessage(error).c_str());
    return 1;
  }
}

}  // namespace zyvocr::pdftool
