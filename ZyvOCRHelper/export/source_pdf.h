// A source PDF of the export, read two ways at once: PDFium for its page text and drawing, its
// objects (qpdf) for page boxes, annotations, page dictionaries and the catalog. Page decisions,
// page drawing and replacement pages look at both. A file the two readers count different pages
// in is no PDF the export can use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/export/source_file.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/editable_document.h"

class QPDFObjGen;

namespace zyvocr {

class SourcePdf {
 public:
  struct Page {
    std::int64_t index = 0;
    // Text, media box, rotation and drawing.
    platform::pdfkit::Page page;
    // Boxes, annotations and the page dictionary.
    platform::pdfkit::EditablePage objects;
    // The document's objects, for its catalog.
    platform::pdfkit::EditableDocument document;
  };

  // Opens the file once and reads it with both readers through that one descriptor, whatever
  // its name comes to name later. Throws platform::pdfkit::OpenError (invalidFormat also when the
  // readers disagree on the number of pages).
  static SourcePdf open(const std::filesystem::path& path);
  // Reads a file already opened, through its descriptor; throws as above, and HelperError "PDF
  // file invalid: <path>." when it changed in place since it was opened.
  static SourcePdf open(const SourceFile& file);

  const std::filesystem::path& path() const { return file_.path(); }
  // The descriptor the file was opened through, and a name that opens that very file (see
  // base::fs::descriptorPath): every other reader of the source goes through them, never its path.
  int descriptor() const { return file_.descriptor(); }
  std::filesystem::path openedFile() const { return file_.openedFile(); }
  std::int64_t pageCount() const { return pageCount_; }
  // The page at a 0-based index; nothing outside the document. A walk through the pages is read
  // through fresh readers of the same file now and then (see readersFor), so not one reader keeps
  // the objects of every page it was asked about; a page keeps the readers it came from. Throws
  // HelperError "PDF file invalid: <path>." when the file no longer reads as the document it was
  // when opened.
  std::optional<Page> page(std::int64_t index) const;

  // The objects' reader the last page came from (throws as page does).
  const platform::pdfkit::EditableDocument& objects() const;
  // Where the pages are among the file's objects, as every reader of it finds them; nothing when
  // the page tree has pages its reader had to make.
  std::shared_ptr<const std::vector<QPDFObjGen>> pageObjects() const { return pageObjects_; }

  // Throws HelperError "PDF file invalid: <path>." when the file changed in place (its size or
  // modification time) since it was opened: what the readers read from then on is not the
  // document they counted. page() asks it before and after reading a page.
  void requireUnchanged() const { file_.requireUnchanged(); }

 private:
  struct Readers {
    platform::pdfkit::Document document;
    platform::pdfkit::EditableDocument objects;
  };
  SourcePdf(SourceFile file, Readers readers);
  // Both readers of the file, the page boxes PDFium cannot give read through the objects' reader;
  // with `pages`, the objects' reader finds the pages there instead of reading the page tree.
  static Readers openReaders(const std::filesystem::path& path,
                             std::shared_ptr<const std::vector<QPDFObjGen>> pages = nullptr);
  // Lets the current readers go, then reads the file again from page `index` on. Throws as page.
  void freshReaders(std::int64_t index) const;
  // Reads page `index` through fresh readers when the walk has moved far enough from where the
  // current ones started (or the last fresh ones could not be read).
  void readersFor(std::int64_t index) const;

  // The file as it was opened, which fresh readers read whatever its path names now.
  SourceFile file_;
  std::int64_t pageCount_ = 0;
  // Where the pages are among the file's objects, found once, so that fresh readers do not read
  // the page tree again; nothing when the tree has pages its reader had to make (then they do).
  std::shared_ptr<const std::vector<QPDFObjGen>> pageObjects_;
  // A cache of the file's objects, replaced as the pages are walked; empty only after fresh
  // readers failed.
  mutable std::optional<Readers> readers_;
  mutable std::int64_t readersStart_ = 0;
};

// The page's document catalog holds an object under one of the keys (written without solidus).
bool catalogHoldsAnyOf(const SourcePdf::Page& page, std::initializer_list<std::string_view> keys);

// The page's own text as the page decisions compare it: PDFium's text without the markers it
// puts in for hyphens and characters it generated (U+0002, U+FFFE, U+FFFF); empty when the text
// cannot be read.
std::string sourcePageString(const platform::pdfkit::Page& page);

}  // namespace zyvocr
