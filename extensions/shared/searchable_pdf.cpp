/*
 * Writes a document as a PDF whose pages show the original content, or an image of it, with the
 * recognised text laid invisibly on top. For each page the export picks a background, opens a page
 * of matching size, draws the background, then draws the page's lines, fixed first if the settings
 * call for it. hiddenTextRows does the measuring and placing, and drawHiddenText only draws what
 * it returns. The first image is prepared before the output is created, and the context is closed
 * on success and on failure alike.
 */
#include "extensions/shared/searchable_pdf.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/protocol/image_helpers.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "base/unicode/lines.h"
#include "extensions/shared/extension_error.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

namespace searchable_pdf {

std::vector<HiddenTextRow> hiddenTextRows(const OcrObservation& observation, const base::Rect& mediaBox) {
  const base::Rect box = base::standardized({observation.box.x * mediaBox.width, observation.box.y * mediaBox.height,
                                             observation.box.width * mediaBox.width,
                                             observation.box.height * mediaBox.height});
  // Written as !(x > 0) so that a NaN size is refused along with zero.
  if (observation.text.empty() || !(box.width > 0) || !(box.height > 0)) return {};

  const std::vector<std::string> lines = base::unicode::splitAtNewlines(observation.text);
  struct Measured {
    std::size_t lineNumber;
    platform::coretext::Line line;
    platform::coretext::TypographicBounds bounds;
  };
  std::vector<Measured> measured;
  double maxWidth = 0;
  double maxHeight = 0;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    if (!hasVisibleCharacter(lines[j])) continue;
    auto line = platform::coretext::Line::create(lines[j], hiddenTextFont());
    const auto bounds = line.typographicBounds();
    if (!(bounds.width > 0) || !(bounds.ascent + bounds.descent > 0)) continue;
    maxWidth = std::max(maxWidth, bounds.width);
    maxHeight = std::max(maxHeight, bounds.ascent + bounds.descent);
    // The number counts skipped lines too, so their slots stay empty: in "a", "", "b" the last
    // line is number 3 and keeps the third slot.
    measured.push_back(Measured{j + 1, std::move(line), bounds});
  }
  if (measured.empty()) return {};

  const double slot = box.height / static_cast<double>(lines.empty() ? 1 : lines.size());
  // With a box 50 wide and 30 high and three lines, a slot is 10 high. If the widest line measures
  // 100 and the tallest 12, the scale is min(10/12, 50/100) = 0.5.
  const double scale = std::min(slot / maxHeight, box.width / maxWidth);
  if (!(scale > 0) || !std::isfinite(scale)) return {};

  std::vector<HiddenTextRow> rows;
  for (auto& m : measured) {
    const double height = m.bounds.ascent + m.bounds.descent;
    const double y = box.maxY() - static_cast<double>(m.lineNumber) * slot + std::max((slot - height * scale) * 0.5, 0.0);
    rows.push_back(HiddenTextRow{m.lineNumber, std::move(m.line), box.minX(), y, scale, m.bounds.descent});
  }
  return rows;
}

void drawHiddenText(const OcrObservation& observation, const base::Rect& mediaBox,
                    platform::quartz::PdfContext& context) {
  for (const HiddenTextRow& row : hiddenTextRows(observation, mediaBox)) {
    // Each row gets its own saved state, since its translation and scale would otherwise add to
    // those of the next row.
    context.saveGState();
    context.setTextDrawingMode(platform::quartz::TextDrawingMode::invisible);
    context.setTextMatrix(platform::imageio::AffineTransform::identity());
    context.translateCTM(row.x, row.y);
    context.scaleCTM(row.scale, row.scale);
    // The position is set after scaling, so the unscaled descent puts the baseline descent * scale
    // above the row's y.
    context.setTextPosition(0, row.descent);
    row.line.draw(context);
    context.restoreGState();
  }
}

}  // namespace searchable_pdf

namespace {

using platform::imageio::Image;

// A page image after compressedIfNeeded: the image, and its JPEG encoding when it was re-encoded
// (the PDF keeps those bytes as they are, as a JPEG-backed image is drawn).
struct PageImage {
  Image image;
  std::optional<std::string> jpeg;
};

PageImage compressedPageImage(Image image, const SettingsPayload& settings) {
  // The encoding must be made before the image is moved into the result.
  auto jpeg = compressedJPEGData(image, settings);
  return PageImage{std::move(image), std::move(jpeg)};
}

base::Rect mediaBoxOfSize(base::Size size) { return {0, 0, size.width, size.height}; }

}  // namespace

void ZyvOCRDocument::exportSearchablePDF(const std::string& url,
                                         const std::vector<std::vector<OcrObservation>>& observations,
                                         const ZyvOCRActionExtensionSettings& settings, Progress* progress) const {
  const SettingsPayload payload = settingsPayload(settings);
  std::optional<PageImage> firstImage;
  // Rendering an image input, or a PDF that has no first page, happens before the output is
  // created, so a failure here leaves nothing at the destination.
  if (const auto page = pdfPage(0); !isPDF() || !page) firstImage = compressedPageImage(renderPage(0), payload);

  std::unique_ptr<platform::quartz::PdfContext> context;
  try {
    context = platform::quartz::PdfContext::createWithFile(url, {{"Creator", "ZyvOCR Electron"}});
  } catch (const std::system_error&) {
    throw ZyvOCRExtensionError("Output file handle could not be opened: " + url + ".");
  }

  // Settings a copy of which leaves the text as recognised: when the common fixes change nothing
  // in the page text, the lines are drawn as they came.
  ZyvOCRActionExtensionSettings unfixed = settings;
  unfixed.repairHyphenatedLineBreaks = false;
  unfixed.normalizePunctuationSpacing = false;
  unfixed.collapseRepeatedBlankLines = false;
  unfixed.removeAllBlankLines = false;

  const std::int64_t pages = isPDF() ? pageCount() : 1;
  try {
    for (std::int64_t i = 0; i < pages; ++i) {
      if (progress && progress->isCancelled()) throw CancellationError();
      const auto page = pdfPage(i);
      std::optional<PageImage> image;
      std::optional<platform::quartz::XObjectHandle> sourcePage;
      base::Size size;
      if (!page || settings.flattenPdfContent) {
        if (i == 0 && firstImage) {
          image = std::move(firstImage);
        } else {
          image = compressedPageImage(renderPage(i), payload);
        }
        // A flattened PDF page keeps its page size and the image is stretched to it; an image
        // input sets the page size itself.
        size = page ? transformedPdfMediaBox(*page, 0).size() : image->image.size();
      } else {
        size = transformedPdfMediaBox(*page, 0).size();
        try {
          // The very file that was recognised, through its open descriptor: a file renamed over
          // the path since would pair its pages with the other file's text.
          sourcePage = context->importPage(pdfDocument_->openedFile(), static_cast<int>(i));
        } catch (const std::runtime_error&) {
          // A page that cannot be read as a whole is left without background.
        }
      }
      // Moving out of an optional leaves it engaged, so it is emptied here and cannot be taken for
      // an image again.
      firstImage.reset();

      const base::Rect mediaBox = mediaBoxOfSize(size);
      context->beginPage(mediaBox);
      if (sourcePage) {
        context->saveGState();
        // The output page starts at 0,0 and is upright, so the source page's own origin and
        // rotation are worked into this transform.
        context->concatCTM(
            platform::pdfkit::pdfPageDrawingTransform(page->mediaBox(), page->rotationAngle(), mediaBox, 0, true));
        context->drawForm(*sourcePage);
        context->restoreGState();
      } else if (image) {
        const auto bitmap = directCGImage(image->image);
        if (!bitmap) throw ZyvOCRExtensionError("Could not get CG image for " + path() + ".");
        const auto drawn = image->jpeg ? context->addJPEGImage(*image->jpeg, bitmap->width(), bitmap->height(), 3)
                                       : context->addRGBAImage(bitmap->width(), bitmap->height(), bitmap->bytes());
        context->drawImage(drawn, mediaBox);
      }
      image.reset();

      // Pages beyond the end of the observations get a background but no text.
      std::vector<OcrObservation> lines =
          static_cast<std::size_t>(i) < observations.size() ? observations[static_cast<std::size_t>(i)]
                                                            : std::vector<OcrObservation>{};
      // Both calls differ only in the four switches turned off above, so unequal text means that
      // one of those fixes had an effect on this page.
      if (textFromObservations(lines, settings) != textFromObservations(lines, unfixed)) {
        lines = commonFixedObservations(lines, settings);
      }
      for (const auto& line : lines) searchable_pdf::drawHiddenText(line, mediaBox, *context);
      context->endPage();

      if (progress) {
        progress->setCompletedUnitCount(i + 1);
        // A cancellation seen after the last page still throws, although all pages have been
        // written.
        if (progress->isCancelled()) throw CancellationError();
      }
    }
  } catch (...) {
    // The pages so far become a valid, shorter file (a file without pages is removed instead);
    // removing it is the caller's task.
    try {
      // An error from closing is dropped so that the rethrow below passes on the first one.
      context->close();
    } catch (const std::exception&) {
    }
    throw;
  }
  // This stands outside the try block, so a failure to finish the file reaches the caller and does
  // not cause a second close.
  context->close();
}

}  // namespace zyvocr
