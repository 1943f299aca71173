// The document a batch session keeps open for all its batches: opened once (its form widgets
// repaired first when form fields are asked for), read by every batch in place of opening the input
// again, so that a batch costs what its pages cost and what PDFium and the probe read of the
// document once (its cross-reference, its page tree, its fonts) serves every batch. It is used only
// while the PDFium lock is held, and closed under it when the session ends.
#pragma once

#include <memory>
#include <optional>

#include "pdfium/pdfium.h"
#include "quorrel/document_metadata/document_metadata.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::parser {

class Quorrel;

class SessionDocument {
 public:
  // Opens `input` (which must outlive the result) under `library` as `parser` opens a parse's
  // input: with its password and orientation corrections, and from the repaired bytes when its
  // configuration extracts form fields and the repair made any. Throws QuorrelError; nothing stays
  // open then.
  static SessionDocument open(const Quorrel& parser, const pdfium::Library& library, const types::PdfInput& input);
  // Keeps `document`, opened while the PDFium lock is held, open past the lock, to be closed under it.
  static SessionDocument adopt(pdfium::Document document);

  SessionDocument(SessionDocument&&) noexcept;
  SessionDocument& operator=(SessionDocument&&) = delete;
  SessionDocument(const SessionDocument&) = delete;
  // Takes the PDFium lock to close the document, unless `close` did: never while this thread holds it.
  ~SessionDocument();

  // Closes the document while the caller holds `library`.
  void close(const pdfium::Library& library);
  // Closes the document and opens `input` (the one it was opened from) again under `library`, from
  // the repaired bytes when there are any: what PDFium and the probe hold of the pages read so far
  // goes. Throws QuorrelError, leaving it closed.
  void reopen(const Quorrel& parser, const pdfium::Library& library, const types::PdfInput& input);

  // False once closed, or after a failed reopening.
  bool is_open() const;
  // The open document; only while the PDFium lock is held and it is open.
  const pdfium::Document& document() const;
  // The repaired bytes the document was opened from, when the repair made any.
  const std::optional<types::PdfInput>& repaired() const;
  // The input's raw-file facts once a batch has read them: every batch reports the same.
  std::optional<document_metadata::DocumentMetadata>& metadata();

 private:
  struct State;
  explicit SessionDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorrel::parser
