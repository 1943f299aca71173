// An open PDF and its document-level reads: pages, labels, metadata, permissions, version, XFA
// packets, outline, signatures, and the form-fill environment.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/page_limits.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

class Document;

namespace detail {
struct CloseDocument {
  void operator()(FPDF_DOCUMENT document) const;
};
struct ExitFormFillEnvironment {
  void operator()(FPDF_FORMHANDLE form) const;
};
// The open file a document loaded from a path reads through (library.cpp).
struct FileAccess;
// A copy of a document saved into memory and opened from there; the bytes outlive the document.
struct Companion {
  std::string bytes;
  std::unique_ptr<Document> document;
  ~Companion();
};
}  // namespace detail

// One bookmark, in depth-first pre-order.
struct OutlineEntry {
  std::string title;              // empty when the bookmark has none
  std::optional<int> page_index;  // 0-based, when a destination names a page
  std::optional<float> y;         // the destination's y in page space, when it gives one
  std::uint8_t depth = 1;         // 1 for top-level bookmarks, saturating at 255
};

struct XfaPacket {
  int index = 0;
  std::optional<std::string> name;
  std::optional<std::string> content;
};

struct SignatureSummary {
  int count = 0;
  // True when every signature with a usable byte range covers the file up to its end.
  std::optional<bool> byte_range_reaches_eof;
};

// The form-fill environment of a document: PDFium keeps a pointer to `info` for the handle's life.
// Released before its document.
class FormEnvironment {
 public:
  // Document-level JavaScript action, then the open action.
  void run_document_actions() const;
  FPDF_FORMHANDLE handle() const { return handle_.get(); }

 private:
  friend class Document;
  FormEnvironment(std::unique_ptr<FPDF_FORMFILLINFO> info, FPDF_FORMHANDLE handle)
      : info_(std::move(info)), handle_(handle) {}
  std::unique_ptr<FPDF_FORMFILLINFO> info_;  // destroyed after handle_ (declared first)
  std::unique_ptr<fpdf_form_handle_t__, detail::ExitFormFillEnvironment> handle_;
};

// The message of a page refused for its content's size: page_limit_message(contentBytes, ...).
std::string page_content_too_large_message(int index, std::string_view where = {});

// Made by Library::load_document*; used and released while the same Library is held, after every
// page and form environment made from it.
class Document {
 public:
  // As PDFium reports it.
  int page_count() const;
  // 0-based. Throws PdfiumError(PageNotFound) for an index PDFium cannot load, and
  // PageLimitError(PageNotFound) for a page past a limit of loading (page_load_limit), checked
  // before PDFium reads it.
  Page page(int index) const;
  // The limit PDFium would pass loading page `index` (0-based): its content's decoded size, each
  // stream once or every use of a form counted (contentBytes), or its form uses (formUses); none
  // within them. Asked without loading the page.
  std::optional<PageLimit> page_load_limit(int index) const;
  bool page_content_too_large(int index) const { return page_load_limit(index).has_value(); }
  // The limit drawing page `index` would pass: the glyphs and forms it runs (drawingRuns), or the
  // content they draw (contentBytes); none within them. Page::render* asks it by itself.
  std::optional<PageLimit> page_drawing_limit(int index) const;
  // Whether making page `index`'s text layer would pass kMaxPageTextCharacters; Page::text asks it
  // by itself.
  bool page_text_too_long(int index) const;
  std::optional<std::string> page_label(int index) const;
  // An Info dictionary entry ("Creator", "Producer", ...): empty when the key is absent.
  std::optional<std::string> meta_text(std::string_view tag) const;
  unsigned long permissions() const;
  // -1 for an unencrypted document.
  int security_handler_revision() const;
  // 17 for PDF 1.7; none when PDFium cannot tell.
  std::optional<int> file_version() const;
  // 0 none, 1 AcroForm, 2 full XFA, 3 XFA foreground; read once when the document opened.
  int form_type() const { return formType_; }
  std::vector<XfaPacket> xfa_packets() const;
  // Bookmarks in depth-first pre-order. A bookmark reached a second time (a cycle) ends its branch.
  std::vector<OutlineEntry> outline() const;
  // None when the library lacks the signature entry points.
  std::optional<SignatureSummary> signature_summary(std::optional<std::uint64_t> fileLength) const;
  // None for a document without a form, or when PDFium refuses one.
  std::optional<FormEnvironment> form_environment() const;
  // The document's content changed: pages loaded from then on get character codes that reflect
  // the change. Flattening a page (FPDFPage_Flatten through the table) calls it by itself; other
  // edits of the content call it.
  void changed() const;
  // Draws the form widgets of page `index` (0-based) into that page's content, in the companion:
  // a copy of the document as PDFium holds it, saved into memory at the first flattening and kept
  // open as long as this document. This document itself is not changed, so its pages keep every
  // annotation (flattening drops a page's /Annots). Returns the companion's freshly loaded page,
  // or none when the page has no widgets or nothing was flattened (no page is left open then).
  // Throws PdfiumError(PageNotFound) when the page cannot be loaded, OperationFailed when the copy
  // cannot be made.
  std::optional<Page> flatten_form_widgets(int index) const;
  // The companion that holds the flattened pages; null before the first flattening.
  const Document* companion() const { return companion_ ? companion_->document.get() : nullptr; }
  // Per-page user units recovered from the raw file, when the library cannot report them; empty
  // otherwise (every page then has unit 1 unless PDFium says more).
  const std::vector<float>& user_units() const { return userUnits_; }
  FPDF_DOCUMENT handle() const { return handle_.get(); }
  // How many bytes of its file PDFium has read so far (0 for a document loaded from bytes): what
  // PDFium holds of the file's objects, which it keeps until the document closes, grows with it.
  std::uint64_t bytes_read() const;

 private:
  friend class Library;
  Document(FPDF_DOCUMENT handle, std::vector<float> userUnits, int formType)
      : handle_(handle), userUnits_(std::move(userUnits)), formType_(formType) {}
  Document(std::shared_ptr<const detail::FileAccess> file, FPDF_DOCUMENT handle)
      : file_(std::move(file)), handle_(handle) {}
  // What PDFium reads a file through; it goes after the handle (members go in reverse order).
  std::shared_ptr<const detail::FileAccess> file_;
  std::unique_ptr<fpdf_document_t__, detail::CloseDocument> handle_;
  std::vector<float> userUnits_;
  // False when the file shows no page can have a /UserUnit, so every page has unit 1.
  bool userUnitPossible_ = true;
  int formType_ = 0;
  // Opens the companion from a saved copy when the copy is still encrypted.
  std::optional<std::string> password_;
  // Made at the first flattening; a cache of this document's state, hence mutable.
  mutable std::unique_ptr<detail::Companion> companion_;

  const Document& companion_document() const;
  // Throws as page() does when page_content_too_large(index).
  void require_bounded_content(int index) const;
};

namespace testing {
// While one exists, the library's FPDFPage_GetUserUnit is treated as absent, so the raw-file
// recovery is used even with a library that reports user units.
class ScopedNoUserUnitEntry {
 public:
  ScopedNoUserUnitEntry();
  ~ScopedNoUserUnitEntry();
  ScopedNoUserUnitEntry(const ScopedNoUserUnitEntry&) = delete;
  ScopedNoUserUnitEntry& operator=(const ScopedNoUserUnitEntry&) = delete;
};
}  // namespace testing

namespace detail {
// Document::page_drawing_limit and page_text_too_long of a document's handle, for its pages.
std::optional<PageLimit> drawingLimit(FPDF_DOCUMENT document, int index);
bool textTooLong(FPDF_DOCUMENT document, int index);
// The library's FPDFPage_GetUserUnit, unless the testing seam above hides it.
std::optional<pdfium_sys::dynamic::PFN_FPDFPage_GetUserUnit> userUnitEntry();
}  // namespace detail

}  // namespace quorrel::pdfium
