// The entry to PDFium: loading and initialising it, the process-wide lock that serialises every
// PDFium call, and opening documents.
//
// Rule of use: every Document, Page, TextPage, Bitmap and FormEnvironment is created, used and
// released on a thread that holds a Library. The lock is not reentrant: a thread asks for one
// Library per unit of work and never while it holds one.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfium/document.h"
#include "pdfium/error.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

// Library::init's failure: "failed to load pdfium shared library: " and the search's error text,
// which names every place looked in and PDFIUM_LIB_PATH. An exception rather than an abort, so a
// host process (a Node add-on) fails only the calling task.
class LibraryInitFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Holds the process-wide PDFium lock for as long as it lives; PDFium is initialised once under it.
class Library {
 public:
  // Loads PDFium if needed (without the lock), then waits for the lock. Throws
  // PdfiumError(LibraryUnavailable) when no usable library is found; the next call searches again.
  static Library try_init();
  // try_init, with a failure thrown as LibraryInitFailure.
  static Library init();

  Library(Library&&) noexcept = default;
  Library& operator=(Library&&) = delete;
  Library(const Library&) = delete;
  ~Library();

  // Opens a PDF file. A NUL inside the path fails with FileNotFound, inside the password with
  // OperationFailed, both without calling PDFium; otherwise PDFium's load error decides the kind,
  // a password error being IncorrectPassword when a password was given.
  Document load_document(const std::string& path, const std::optional<std::string>& password = std::nullopt) const;
  // Opens a PDF held in memory; the bytes must stay alive and unchanged until the document is
  // released. Documents of 2 GiB or more are read through PDFium's 64-bit size entry point.
  Document load_document_from_bytes(std::string_view bytes,
                                    const std::optional<std::string>& password = std::nullopt) const;
  // A temporary string would be gone while PDFium still reads it.
  Document load_document_from_bytes(std::string&& bytes,
                                    const std::optional<std::string>& password = std::nullopt) const = delete;

  // Per-page user units of an open document recovered from its raw bytes: empty when the bytes
  // hold no usable /UserUnit, else one value per page (1 for a page no /UserUnit box matches).
  std::vector<float> page_user_units(FPDF_DOCUMENT document, std::string_view bytes) const;

 private:
  friend class Document;  // opens its companion copy while the caller holds a Library
  // Opens bytes that stay alive and unchanged until the document is released.
  static Document open_bytes(std::string_view bytes, const std::optional<std::string>& password);
  explicit Library(std::unique_lock<std::mutex> guard);
  std::unique_lock<std::mutex> guard_;
};

namespace testing {
// Told, on the holding thread, each time the lock has been taken (true) and just before it is let
// go (false); null for none. Lets a test see that units of PDFium work never overlap.
using LockObserver = void (*)(bool held);
void set_lock_observer(LockObserver observer);
}  // namespace testing

}  // namespace quorrel::pdfium
