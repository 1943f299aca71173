// PDF documents and pages over PDFium: opening, page count, media box, rotation, page text and
// drawing a page into one of our drawing contexts. Every call takes the process-wide PDFium lock for its
// own duration, so documents and pages may be used from any thread, one call at a time each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/fs/system_path.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/context.h"

class QPDF;
class QPDFObjGen;

namespace quorrel::pdfium {
class Document;
class Page;
enum class PageLimit;
}

namespace zyvocr::platform::pdfkit {

// A document that cannot be opened.
class OpenError : public std::runtime_error {
 public:
  enum class Kind { fileNotFound, invalidFormat, passwordRequired, unsupportedSecurity, engineUnavailable, unknown };
  OpenError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Opens a regular file for reading (anything else, and a path with a NUL byte, is refused).
// Throws OpenError: fileNotFound for a missing path, invalidFormat for anything else.
base::fs::RegularFile openRegularPdfFile(const std::filesystem::path& path);

struct DocumentSource;
struct PageState;
class Page;

class Document {
 public:
  // Opens a regular file (anything else, and a path with a NUL byte, is refused before PDFium sees
  // it) and reads it through that one descriptor. Throws OpenError.
  static Document open(const std::filesystem::path& path);
  // The same, reading the page boxes PDFium cannot give through `objects`, a reader of the same
  // file that its caller already holds (and does not change), rather than opening a second one;
  // with `pages`, where that reader finds the pages (EditableDocument::pageObjects).
  static Document open(const std::filesystem::path& path, std::shared_ptr<QPDF> objects,
                       std::shared_ptr<const std::vector<QPDFObjGen>> pages = nullptr);

  std::int64_t numberOfPages() const;
  // A name that opens the very file this document reads (its open descriptor's), however the
  // path it was opened by has changed since.
  std::filesystem::path openedFile() const;
  // Pages are numbered from 1; nothing for a number outside 1…numberOfPages.
  std::optional<Page> page(std::int64_t pageNumber) const;
  // Whether PDFium loads the page (numbered from 1), asked without reading the page boxes of the
  // file's objects that page() needs: a check of a large written file then holds no page list.
  bool pageLoads(std::int64_t pageNumber) const;
  // The limit of the engine's (quorrel/pdfium/page_limits.h) the page (numbered from 1) passes to
  // be loaded: its content's size or its form uses; page() gives nothing for such a page. None
  // within them. Asked without loading the page.
  std::optional<quorrel::pdfium::PageLimit> pageLoadLimit(std::int64_t pageNumber) const;
  // Whether the page's text layer would hold more characters than the engine's limit, so that
  // Page::string() and boundedText() give nothing for it. Asked without loading the page.
  bool pageTextTooLong(std::int64_t pageNumber) const;

 private:
  explicit Document(std::shared_ptr<DocumentSource> source) : source_(std::move(source)) {}
  std::shared_ptr<DocumentSource> source_;
};

class Page {
 public:
  // The media box in page space, standardised (positive size).
  base::Rect mediaBox() const { return mediaBox_; }
  // The page's own rotation in degrees: 0, 90, 180 or 270.
  int rotationAngle() const { return rotationAngle_; }

  // Draws the page's content, clipped to its crop box, through the context's current transform,
  // which maps page space to the bitmap. With `printableAnnotations`, the appearances of the
  // annotations meant for print (filled-in form fields, highlights, ink) are drawn over it, as a
  // printed page shows them; otherwise none. Throws quorrel::pdfium::PageLimitError, with nothing
  // drawn, for a page whose drawing passes one of the engine's limits (its Type3 glyphs and forms
  // run without end).
  void draw(imageio::Context& context, bool printableAnnotations = false) const;
  // Draws only the image the page's own content places under `placement` (the unit square mapped
  // onto the page, in page space), from a private load of the page with every other object
  // removed, through the same transform, clip and flags as draw(), so that the image's pixels come
  // out exactly as in a full draw. False, with nothing drawn, when the page has no such image.
  bool drawImageAlone(imageio::Context& context, const imageio::AffineTransform& placement) const;

  // The pixel density (pixels per inch) of a scanned page's image: the image that the page's own
  // content draws over at least three quarters of the visible page (the largest in pixels when
  // several do). Nothing for other pages, and for images only placed through form XObjects.
  std::optional<double> scanResolution() const;

  // The page's text as UTF-8, in PDFium's reading order, with the line breaks PDFium puts between
  // lines as "\n"; nothing when PDFium cannot read the page's text.
  std::optional<std::string> string() const;
  // The text of the characters PDFium places inside a rectangle of page space, in the same form
  // as string(); nothing when PDFium cannot read the page's text.
  std::optional<std::string> boundedText(const base::Rect& rect) const;

  // Calls `use` with PDFium's own view of the page, the document it was loaded from and its index
  // there (from 0), under the PDFium lock, for readers that need more of the page than this class
  // gives (its text items, for one). `use` must not keep them or take the lock itself.
  void readEnginePage(const std::function<void(const quorrel::pdfium::Document&, int index,
                                               const quorrel::pdfium::Page&)>& use) const;

 private:
  friend class Document;
  Page(std::shared_ptr<PageState> state, base::Rect mediaBox, int rotationAngle)
      : state_(std::move(state)), mediaBox_(mediaBox), rotationAngle_(rotationAngle) {}
  std::shared_ptr<PageState> state_;
  base::Rect mediaBox_;
  int rotationAngle_;
};

}  // namespace zyvocr::platform::pdfkit
