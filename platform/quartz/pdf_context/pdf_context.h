// A PDF drawing context: pages drawn with a small Core Graphics-like set of operations and written
// as a new PDF, to a file or to memory. Objects are written as soon as they are finished (images
// when added, a page's content and dictionary when it ends, shared fonts when the document
// closes), so memory does not grow with the page count.
//
// What it writes stays inside the strict subset our own reader accepts: one classic
// cross-reference table, a trailer with only Size, Root, Info and ID, every page with its media box
// and Resources and never /Rotate, /Group or /Annots, content streams Flate-compressed without
// parameters, fonts and XObjects in the resources as references. Pages begun with further boxes,
// pages added from other documents and documents given metadata go beyond it (the strict reader
// takes none of them).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"
#include "platform/quartz/pdf_context/object_writer.h"

class QPDF;
class QPDFObjGen;
class QPDFObjectHandle;

namespace zyvocr::ZyvOCRPdfRasterEncoding {
struct Result;
}

namespace zyvocr::platform::quartz {

using imageio::AffineTransform;

// Entries of the document information dictionary, as UTF-8 text (written as PDF text strings).
using DocumentInfo = std::map<std::string, std::string>;

enum class TextDrawingMode { fill = 0, stroke = 1, fillStroke = 2, invisible = 3 };

// An image or form XObject written into this document; valid only with the context that made it.
struct XObjectHandle {
  Reference reference;
  // A form's bounding box in its own space (empty for images).
  base::Rect bbox;
};

// One element of a shown text: glyph codes as the bytes the font's encoding reads, or a position
// adjustment in thousandths of text space (positive moves left), as PDF's TJ operator takes them.
using TextElement = std::variant<std::string, double>;

// A change to a page imported as a form: the content it draws instead of its own, and font
// resources (names without the solidus) that name a font of this document instead of a copy of
// the page's own.
struct ImportedPageEdit {
  std::string content;
  std::map<std::string, Reference> fonts;
};
using ImportedPageEditor =
    std::function<std::optional<ImportedPageEdit>(const QPDFObjectHandle& resources, const std::string& content)>;

// State a drawing layer keeps for one whole document (the text layer's shared font), finished when
// the document closes, before the page tree is written.
class DocumentResource {
 public:
  virtual ~DocumentResource() = default;
  virtual void finish(PdfObjectWriter& writer) = 0;
};

// The boxes of a page besides its media box; each written only when present.
struct PageBoxes {
  std::optional<base::Rect> crop, bleed, trim, art;
};

class PdfContext {
 public:
  // A context writing to a new or truncated file. Throws std::system_error when the file cannot be
  // created. A context destroyed without close() removes the partial file.
  static std::unique_ptr<PdfContext> createWithFile(const std::filesystem::path& path, DocumentInfo info);
  // A context writing to memory; data() holds the document after close().
  static std::unique_ptr<PdfContext> createInMemory(DocumentInfo info);

  ~PdfContext();
  PdfContext(const PdfContext&) = delete;
  PdfContext& operator=(const PdfContext&) = delete;

  // Pages. Boxes are in default user space; a page must end before the next begins.
  void beginPage(const base::Rect& mediaBox, const PageBoxes& boxes = {});
  void endPage();
  bool isInPage() const { return page_ != nullptr; }
  // Sets the current page's further boxes, for a page whose boxes are known only once it is drawn.
  void setPageBoxes(const PageBoxes& boxes);
  // Ends an open page, writes the document-level objects, the page tree, the catalog, the
  // information dictionary and the cross-reference table. Throws std::system_error on a write
  // failure and std::logic_error when there is no page (a PDF needs one).
  void close();
  // The whole document after close() of a memory context.
  const std::string& data() const;

  // Graphics state (only inside a page).
  void saveGState();
  void restoreGState();
  void concatCTM(const AffineTransform& transform);
  void translateCTM(double x, double y) { concatCTM(AffineTransform::translation(x, y)); }
  void scaleCTM(double sx, double sy) { concatCTM(AffineTransform::scale(sx, sy)); }
  // The current transformation relative to the page's default user space.
  const AffineTransform& ctm() const;

  // Text state. The drawing mode belongs to the graphics state; the text matrix and position do
  // not and stay until changed.
  void setTextDrawingMode(TextDrawingMode mode);
  void setTextMatrix(const AffineTransform& matrix) { textMatrix_ = matrix; }
  void setTextPosition(double x, double y) { textPosition_ = {x, y}; }
  base::Point textPosition() const { return textPosition_; }
  // Shows text in `font` (a font dictionary written by the caller) at `size`, starting at the text
  // position under the text matrix, in the current drawing mode.
  void showText(Reference font, double size, std::span<const TextElement> elements);

  // Images: the XObject is written at once and may be drawn on any later page.
  // `dictionary` describes `data` (without Length); stored bytes are passed through unchanged.
  XObjectHandle addImage(Value::Dictionary dictionary, std::string_view data);
  // JPEG data stored as storedJpeg makes it (the same coefficients, perhaps Flate on top);
  // components 1 (grey), 3 (RGB) or 4 (CMYK).
  XObjectHandle addJPEGImage(std::string_view jpeg, int width, int height, int components, bool interpolate = false);
  // JPEG 2000 bytes passed through (JPXDecode; the data carries its own colour space).
  XObjectHandle addJPEG2000Image(std::string_view jp2, int width, int height, bool interpolate = false);
  // A page image as the page-image encoding made it, with its soft mask when it has one.
  XObjectHandle addEncodedRaster(const ZyvOCRPdfRasterEncoding::Result& encoded, bool interpolate = false);
  // Premultiplied RGBA rows, top first: Flate RGB, with a Flate grey /SMask when any pixel is not
  // opaque. Throws std::invalid_argument when the size does not match.
  XObjectHandle addRGBAImage(int width, int height, std::span<const std::uint8_t> premultipliedRGBA,
                             bool interpolate = false);
  // Draws an image into a rectangle of the current user space.
  void drawImage(const XObjectHandle& image, const base::Rect& rect);

  // A page of another PDF as a form XObject in its own page space: its decoded content, its
  // effective resources (own or inherited) and every object they reach, copied once per source
  // file; BBox = crop box ∩ media box; the page's /Group kept; annotations left out. Throws
  // std::runtime_error when the file or page cannot be read.
  XObjectHandle importPage(const std::filesystem::path& source, int pageIndex);
  // A page of another PDF added as a page of this document as importPage copies it: its content,
  // resources and /Group, with the media box and boxes given (those of the page itself, for the
  // page to stay as it was). `edit`, when set, is asked with the page's effective resources and
  // decoded content, and its answer replaces the content and some font resources. Ends an open
  // page first. Throws as importPage.
  void addImportedPage(const std::filesystem::path& source, int pageIndex, const base::Rect& mediaBox,
                       const PageBoxes& boxes, const ImportedPageEditor& edit);
  // An image XObject of a page of `source` (an indirect stream read from that file by any qpdf
  // reader) copied as it is stored: its coded data undecoded, its dictionary and every object it
  // reaches (colour space, soft mask, JBIG2 globals), each written once per source file. Throws
  // std::runtime_error when it cannot be read.
  XObjectHandle importImage(const std::filesystem::path& source, QPDFObjectHandle image);
  // Draws a form under the current transformation (the caller places it, e.g. with the page's
  // drawing transform).
  void drawForm(const XObjectHandle& form);
  // Closes a source file read by importPage: forms already made stay valid, and a later import
  // from it reads the file again and copies its objects anew. Lets a long document draw pages of
  // many files while holding at most a few open.
  void releaseImportedSource(const std::filesystem::path& source);
  // Imports of `source` read this already open document instead of opening the file, so that
  // many short-lived contexts drawing pages of one large file do not each read it again. With
  // `pages` (where the document's pages are among its objects, found once for the file by a reader
  // that checked its page tree, as EditableDocument::pageObjects gives them), a page is looked up
  // there: no context lists the page tree again, so drawing N pages in N contexts costs no N²
  // work. Without, pages are looked up in qpdf's own list of `pdf`'s pages: `pdf` must come from
  // a reader that checked its page tree's depth (every EditableDocument does).
  void shareImportSource(const std::filesystem::path& source, std::shared_ptr<QPDF> pdf,
                         std::shared_ptr<const std::vector<QPDFObjGen>> pages = nullptr);

  // The document's XMP metadata: written at once as the catalog's /Metadata stream (uncompressed,
  // so that tools which do not read PDF can find it). A second call replaces the first.
  void setMetadata(std::string_view xmp);

  // Document-level state of a drawing layer, by key; the context owns it.
  DocumentResource* documentResource(const std::string& key) const;
  DocumentResource& setDocumentResource(const std::string& key, std::unique_ptr<DocumentResource> resource);

  // Direct access for layers that write their own objects (fonts).
  PdfObjectWriter& objectWriter() { return *writer_; }

 private:
  struct GState;
  struct PageState;
  struct SourceState;
  class FileSink;
  class MemorySink;

  // A page of another PDF copied for drawing: its content, its resources and group as values of
  // this document, and its crop box within its media box.
  struct ImportedPage {
    std::string content;
    Value resources;
    std::optional<Value> group;
    base::Rect box;
  };
  ImportedPage importedPage(const std::filesystem::path& source, int pageIndex, const ImportedPageEditor& edit);
  void writePage(const base::Rect& mediaBox, const PageBoxes& boxes, Reference contents, Value resources,
                 std::optional<Value> group);

  PdfContext(std::unique_ptr<ByteSink> sink, DocumentInfo info);
  PageState& page();
  std::string resourceName(const char* category, Reference reference);
  void emit(std::string_view operators);

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<PdfObjectWriter> writer_;
  DocumentInfo info_;
  Reference pagesRoot_;
  std::vector<Reference> pages_;
  std::unique_ptr<PageState> page_;
  AffineTransform textMatrix_;
  base::Point textPosition_;
  std::vector<std::pair<std::string, std::unique_ptr<DocumentResource>>> resources_;
  std::map<std::filesystem::path, std::shared_ptr<SourceState>> sources_;
  std::optional<Reference> metadata_;
  bool closed_ = false;
  std::string* memory_ = nullptr;
  std::optional<std::filesystem::path> filePath_;
};

// Number text for content streams: the number rounded to ten significant digits, in the shortest
// form that reads back as that double, without an exponent, and without ".0" for whole numbers.
// Throws std::invalid_argument for NaN or infinity.
std::string contentNumber(double number);

// A PDF text string: ASCII as is, anything else as UTF-16BE with a byte-order mark.
std::string pdfTextString(std::string_view utf8);

}  // namespace zyvocr::platform::quartz
