/*
 * Runs the export's page decision without writing a PDF. One JSON file supplies both the document
 * record and the settings, the PDF is opened once, and each page is then decided and printed in
 * page order. An exception ends the loop with status 1, leaving the lines already printed; wrong
 * usage gives 2.
 */
#include "tests/pdftool/decide_command.h"

#include <cstdio>
#include <exception>

#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/files.h"
#include "base/json/json.h"

namespace zyvocr::pdftool {

namespace {

// 67,108,864 bytes, the limit handed to the file read.
constexpr std::size_t kDocumentFileBytes = 64 << 20;

// The switch has no default, so a compiler can warn about a kind added later.
const char* kindName(PdfPageReplacement::Kind kind) {
  switch (kind) {
    case PdfPageReplacement::Kind::scan: return "scan";
    case PdfPageReplacement::Kind::rasterizedScan: return "rasterizedScan";
    case PdfPageReplacement::Kind::repairedTextLayer: return "repairedTextLayer";
    case PdfPageReplacement::Kind::preservedContent: return "preservedContent";
  }
  return "unknown";
}

}  // namespace

int decideCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    std::fputs("usage: zyv-pdftool decide <pdf> <document.json>\n", stderr);
    return 2;
  }
  try {
    const base::json::Value json = base::json::parse(base::fs::readFile(arguments[1], kDocumentFileBytes));
    ExportDocumentPayload document = ExportDocumentPayload::fromJSON(json);
    // Must precede the loop, which hands the document to every decision.
    document.path = arguments[0];
    const base::json::Object root(json);
    const SettingsPayload settings = root.optional<SettingsPayload>("settings").value_or(SettingsPayload{});
    const SourcePdf source = SourcePdf::open(arguments[0]);
    for (std::int64_t page = 0; page < source.pageCount(); ++page) {
      const auto decision = replacementForPage(document, source, page, settings);
      // An empty decision means the page stays as it is.
      if (!decision) {
        std::puts("unchanged");
        continue;
      }
      const std::size_t lines = decision->observations.size();
      std::printf("%s (%zu %s)\n", kindName(decision->kind.kind()), lines, lines == 1 ? "line" : "lines");
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zyv-pdftool: %s\n", errorMessage(e).c_str());
    return 1;
  }
}

}  // namespace zyvocr::pdftool
