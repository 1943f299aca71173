/*
 * Turns a JSON list of pages into a PDF, drawing each page's optional image first and its hidden
 * lines after it. Both use the page's box, which starts at the origin and has the size given in
 * the JSON. Pages are drawn as they are read, so a bad later page throws after earlier ones were
 * drawn, and the command returns 1 without reaching close().
 */
#include "tests/pdftool/hidden_text_command.h"

#include <cstdio>
#include <exception>

#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/fs/files.h"
#include "base/json/json.h"
#include "platform/imageio/image_source.h"

namespace zyvocr::pdftool {

namespace {

constexpr std::size_t kLinesFileBytes = 64 << 20;
// Size limit passed to the thumbnail call that decodes the page image.
constexpr std::int64_t kImagePixelSize = 20'000;

void drawPageImage(platform::quartz::PdfContext& context, const std::string& path, const base::Rect& page) {
  const auto source = platform::imageio::ImageSource::open(path);
  // A file that does not open and one that does not decode both end as an empty bitmap, so one
  // check covers them.
  const auto bitmap = source ? source->createThumbnail(kImagePixelSize) : std::nullopt;
  if (!bitmap) throw std::runtime_error("cannot read image " + path);
  const auto image = context.addRGBAImage(bitmap->width(), bitmap->height(), bitmap->bytes());
  // Stretched to the page box whatever the image's own proportions.
  context.drawImage(image, page);
}

}  // namespace

int hiddenTextCommand(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) {
    std::fputs("usage: zyv-pdftool hidden-text <lines.json> <out.pdf>\n", stderr);
    return 2;
  }
  try {
    const base::json::Value document = base::json::parse(base::fs::readFile(arguments[0], kLinesFileBytes));
    const base::json::Object root(document);
    base::Rect defaultBox{0, 0, 612, 792};
    auto context = createContext(arguments[1], defaultBox);
    const base::json::Value* pages = root.find("pages");
    // Checked after the context is created, so the output path has already been passed on when
    // this throws.
    if (pages == nullptr || !pages->is_array()) throw std::runtime_error("the lines file has no \"pages\" list");
    for (const base::json::Value& pageValue : *pages) {
      const base::json::Object page(pageValue);
      const base::Rect box{0, 0, page.required<double>("width"), page.required<double>("height")};
      beginExportPage(*context, box);
      if (const auto image = page.optional<std::string>("image")) drawPageImage(*context, *image, box);
      for (const ObservationPayload& line : page.required<std::vector<ObservationPayload>>("lines")) {
        drawHiddenText(line, box, *context);
      }
      context->endPage();
    }
    context->close();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zyv-pdftool: %s\n", e.what());
    return 1;
  }
}

}  // namespace zyvocr::pdftool
