// PDF documents opened for editing through their objects (qpdf): a page's boxes, rotation and
// annotations, removing and inserting pages, copying annotations from one page to another through
// a coordinate map, and writing the result. Everything the edit does not touch stays as it was in
// the source: outline, forms, structure tree, names, object streams and encryption.
//
// Not thread-safe: a document and its pages are used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"

class QPDF;
class QPDFObjGen;
class QPDFObjectHandle;

namespace zyvocr::platform::pdfkit {

// The five page boxes, in the order a page lists them.
enum class PageBox { media, crop, bleed, trim, art };
inline constexpr PageBox allPageBoxes[] = {PageBox::media, PageBox::crop, PageBox::bleed, PageBox::trim,
                                           PageBox::art};

struct PdfAnnotationObject;

// One annotation of a page, as far as the export asks about it.
struct PdfAnnotation {
  // The /Subtype name without its solidus; empty when there is none.
  std::string subtype;
  // The annotation names a destination in this document (/Dest).
  bool hasDestination = false;
  // The /S name of its /A action, when it has one.
  std::optional<std::string> actionType;

  // A go-to action within the document (a link to another page of the same file).
  bool hasGoToAction() const { return actionType == "GoTo"; }

  // The annotation's dictionary (keeping its document open), for copying it.
  std::shared_ptr<const PdfAnnotationObject> object;
};

struct EditableDocumentState;
class EditablePage;

// The questions EditablePage answers, asked of a bare page dictionary of a document read with qpdf.
// A box as EditablePage::box describes it.
base::Rect pageBox(const QPDFObjectHandle& page, PageBox which);
// The annotations a viewer shows: the dictionaries the page's /Annots array holds (null entries and
// anything else that is no dictionary are no annotation).
std::size_t pageAnnotationCount(const QPDFObjectHandle& page);

class EditableDocument {
 public:
  // Opens a regular file through one descriptor. Throws OpenError (platform/pdfkit/document.h).
  static EditableDocument open(const std::filesystem::path& path);
  // Opens PDF bytes held in memory; `description` names them in messages. Throws OpenError.
  static EditableDocument openData(std::string bytes, std::string description);
  // Opens a regular file like open, as a reader that finds its pages at `pages` (pageObjects of
  // another reader of the same file) without reading the page tree: it parses the objects of the
  // pages asked about only, where open parses every page dictionary. It finds its pages this way
  // until its own pages are removed or inserted. Throws OpenError.
  static EditableDocument openAtPages(const std::filesystem::path& path,
                                      std::shared_ptr<const std::vector<QPDFObjGen>> pages);

  std::int64_t numberOfPages() const;
  // Pages by index from 0; nothing outside 0…numberOfPages - 1.
  std::optional<EditablePage> page(std::int64_t index) const;

  // The catalog holds an object under the key (written without its solidus).
  bool catalogHasKey(std::string_view key) const;
  // A text string of the document information dictionary (key without solidus) as UTF-8; nothing
  // when the document has no such dictionary or the entry is absent or not a string.
  std::optional<std::string> infoText(std::string_view key) const;
  // The decoded data of the catalog's /Metadata stream; nothing when there is none, its filters
  // cannot be decoded, or it decodes to more than maxBytes.
  std::optional<std::string> catalogMetadata(std::size_t maxBytes) const;

  // Removes the page at the index (nothing happens outside the range).
  void removePage(std::int64_t index);
  // Inserts a copy of `page` (of this or another document) so that it becomes page `index`
  // (numberOfPages appends). Returns the inserted page. Throws std::out_of_range past the end.
  EditablePage insertPage(const EditablePage& page, std::int64_t index);

  // Whether the file read as written: the reader repaired nothing (a broken cross-reference, a
  // wrong stream length, a page tree it had to mend), and every page-tree node's /Count is the
  // number of pages below it, under a catalog /Pages that is a page-tree node. A copy of an unsound
  // file's bytes would carry its faults, such as a page count of billions, into the copy.
  bool readAsWritten() const;

  // Writes the whole document to a new file at the path: object streams as the source had them,
  // no linearisation, the source's encryption kept. A page tree whose counts disagree with its
  // pages is written as one node holding every page (inherited attributes moved onto the pages),
  // so the written file counts the pages it has. Throws std::runtime_error.
  void write(const std::filesystem::path& path) const;
  // The same bytes in memory.
  std::string data() const;

  // The qpdf reader of the document, kept alive as long as the pointer is held, for a layer that
  // reads its objects without opening the file again (page import). Read only through it.
  std::shared_ptr<QPDF> sharedReader() const;
  // Where the pages are among the file's objects, for openAtPages and for a layer that reads pages
  // through sharedReader. Nothing when a page is no object of the file as written: the reader
  // mended the page tree (a page listed twice, a page written inside its parent) with pages of its
  // own.
  std::shared_ptr<const std::vector<QPDFObjGen>> pageObjects() const;

 private:
  friend class EditablePage;
  // Reads a document with `process`, turning the reader's failures into OpenError.
  static EditableDocument read(std::shared_ptr<EditableDocumentState> state,
                               const std::function<void(QPDF&)>& process);
  // Reads a regular file through one descriptor into `state`.
  static EditableDocument openFile(const std::filesystem::path& path, std::shared_ptr<EditableDocumentState> state);
  explicit EditableDocument(std::shared_ptr<EditableDocumentState> state) : state_(std::move(state)) {}
  std::shared_ptr<EditableDocumentState> state_;
};

class EditablePage {
 public:
  // The page dictionary.
  QPDFObjectHandle dictionary() const;

  // A box as the page shows it: the media box (its own or inherited; Letter when missing or
  // empty), the crop box (inheritable) falling back to the media box, the bleed, trim and art
  // boxes falling back to the crop box; every box standardised and cut to the media box.
  base::Rect box(PageBox which) const;
  // The page's own rotation (its own or inherited /Rotate) in quarter turns as degrees:
  // 0, 90, 180 or 270.
  int rotationAngle() const;

  // Sets a box on the page itself (standardised).
  void setBox(PageBox which, const base::Rect& rect);
  // Sets /Rotate on the page itself, reduced into 0…359.
  void setRotationAngle(int degrees);

  // The page's annotations: the dictionaries its /Annots array holds, in order.
  std::vector<PdfAnnotation> annotations() const;
  std::size_t annotationCount() const;

  // Appends a copy of an annotation (of a page of this or another document) to this page: every
  // entry kept, except that /Rect, /QuadPoints, /L (of a line) and /InkList are mapped through
  // `transform` (source page space to this page's space) and /P names this page. Entries whose
  // geometry is malformed are left out of the copy. An annotation copied here before (twice in
  // /Annots, or reached as another's popup) is placed once. Throws std::runtime_error when the copy
  // cannot be made.
  void addAnnotationCopy(const PdfAnnotation& annotation, const imageio::AffineTransform& transform);

  // Makes this page show the content of `from` (a page of this or another document) while staying
  // the same page object, so that outline entries, destinations, links, form fields and structure
  // elements that name it still reach it: its contents, resources and transparency group become
  // copies of from's, its five boxes from's boxes (each written on the page unless the page shows
  // it without), its rotation 0 (set on the page itself), and its user unit and thumbnail, which
  // described the old content, are dropped. Every other entry, annotations included, stays. The
  // copied streams' data is read from from's document when this document is written (this
  // document keeps that one open until then), so taking the content of many pages holds none of
  // their data in memory. Throws std::runtime_error when from's objects
  // cannot be copied.
  void replaceContent(const EditablePage& from);
  // Moves the page's own annotations in place through `transform`: /Rect, /QuadPoints, /L (of a
  // line) and /InkList are mapped as addAnnotationCopy maps them (malformed geometry is dropped);
  // an annotation listed twice moves once.
  void transformAnnotations(const imageio::AffineTransform& transform);

 private:
  friend class EditableDocument;
  struct Handle;
  EditablePage(std::shared_ptr<EditableDocumentState> document, std::shared_ptr<Handle> page)
      : document_(std::move(document)), page_(std::move(page)) {}

  std::shared_ptr<EditableDocumentState> document_;
  std::shared_ptr<Handle> page_;
};

}  // namespace zyvocr::platform::pdfkit
