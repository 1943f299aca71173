// Feeds arbitrary bytes to the ToUnicode repair as a source PDF: prepare() with page texts that
// always ask for a repair, then, when the strict reader opens the file with its font maps, the
// update that replaces every map. Only the repair's own verdicts may come out: nothing, a
// preparation, or ZyvOCRPdfSyntax::Failure from the writer, which must leave no file; a written
// file must begin with the source's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ZyvOCRHelper/pdf-writer/fuzz/fuzz_scratch.h"
#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

namespace {

using zyvocr::ZyvOCRPdfIncrementalDocument;
namespace repair = zyvocr::ZyvOCRPdfFontRepair;

using zyvocr::pdf_writer::fuzzing::scratchFolder;

// Page texts: the source reads as nothing on every page (so a repair is wanted), the probe as the
// recognised text.
class FixedText : public repair::TextDocument {
 public:
  FixedText(std::int64_t pages, std::string text) : pages_(pages), text_(std::move(text)) {}
  std::int64_t pageCount() const override { return pages_; }
  std::optional<std::string> pageText(std::int64_t) const override { return text_; }

 private:
  std::int64_t pages_;
  std::string text_;
};

const std::string recognised = "Searchable text of the page";

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeIfPresent(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = scratchFolder() / "in.pdf";
  const std::string source(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
    if (!out) std::abort();
  }
  const auto overlaying = ZyvOCRPdfIncrementalDocument::openOverlaying(input);
  const std::int64_t pages = overlaying ? static_cast<std::int64_t>(overlaying->pages().size()) : 1;
  const std::filesystem::path probe = scratchFolder() / "probe.pdf";
  const repair::OpenTextDocument open = [&](const std::filesystem::path& path) -> std::shared_ptr<repair::TextDocument> {
    return std::make_shared<FixedText>(pages, path == probe ? recognised : std::string());
  };
  const std::vector<std::optional<std::string>> visual(static_cast<std::size_t>(pages), recognised);
  try {
    repair::prepare(input, probe, visual, {}, open);
  } catch (const zyvocr::ZyvOCRPdfSyntax::Failure&) {
    if (std::filesystem::exists(probe)) std::abort();  // a refused write leaves no file
  }
  if (std::filesystem::exists(probe) && !readAll(probe).starts_with(source)) std::abort();
  removeIfPresent(probe);

  auto document = ZyvOCRPdfIncrementalDocument::open(input);
  if (!document) return 0;
  // prepare() above ran the map rebuilding; here every map is replaced by one small map.
  std::map<std::int64_t, std::string> maps;
  for (const auto& map : document->fontMaps()) {
    maps[map.objectNumber] = zyvocr::ZyvOCRTrueTypeUnicodeMap::encodeCMap({{1, {U'A'}}});
  }
  const std::filesystem::path output = scratchFolder() / "out.pdf";
  try {
    document->writeReplacingUnicodeMaps(maps, output, std::nullopt, {}, {});
  } catch (const zyvocr::ZyvOCRPdfSyntax::Failure&) {
    if (std::filesystem::exists(output)) std::abort();
    return 0;
  }
  if (!readAll(output).starts_with(source)) std::abort();
  removeIfPresent(output);
  return 0;
}
