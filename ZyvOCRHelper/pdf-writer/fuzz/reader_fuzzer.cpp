// Feeds arbitrary bytes to the strict reader as a file, and when a document opens, walks its pages
// and writes an incremental update that overlays the document onto itself. Only the reader's own
// verdicts may come out: no document, ZyvOCRPdfSyntax::Failure, or a written file that the strict
// reader in turn refuses (its trailer has Prev).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ZyvOCRHelper/pdf-writer/fuzz/fuzz_scratch.h"
#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"

namespace {

using zyvocr::ZyvOCRPdfIncrementalDocument;

using zyvocr::pdf_writer::fuzzing::scratchFolder;

void exercise(ZyvOCRPdfIncrementalDocument& document, const std::filesystem::path& input) {
  std::vector<std::size_t> indexes;
  for (std::size_t index = 0; index < document.pages().size() && index < 3; ++index) {
    const auto& page = document.pages()[index];
    try {
      document.zeroOriginMediaBox(page);
      for (const auto& stream : document.contentReferences(page)) {
        document.decodedStream(stream, zyvocr::ZyvOCRPdfLimits::overlayStreamBytes);
      }
      indexes.push_back(index);
    } catch (const zyvocr::ZyvOCRPdfSyntax::Failure&) {
    }
  }
  if (indexes.empty()) return;
  const std::filesystem::path output = scratchFolder() / "out.pdf";
  try {
    document.writeAppendingOverlays(input, indexes, output, {{indexes.front(), "0 g\n"}}, {});
  } catch (const zyvocr::ZyvOCRPdfSyntax::Failure&) {
    if (std::filesystem::exists(output)) std::abort();  // a refusal must leave no file
    return;
  }
  if (ZyvOCRPdfIncrementalDocument::openOverlaying(output) != nullptr) std::abort();
  std::filesystem::remove(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = scratchFolder() / "in.pdf";
  {
    FILE* file = std::fopen(input.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
  }
  for (const bool fontMaps : {false, true}) {
    auto document = fontMaps ? ZyvOCRPdfIncrementalDocument::open(input)
                             : ZyvOCRPdfIncrementalDocument::openOverlaying(input);
    if (document) exercise(*document, input);
  }
  return 0;
}
