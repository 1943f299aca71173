/*
 * Keeps a PDFium document together with the repaired bytes it may read from, and sees that it is
 * closed while the library lock is held. The state sits on the heap, so moving the session object
 * hands over a pointer and leaves the bytes and the document where they are. After `close` or a
 * failed `reopen` the state remains without a document, which `is_open` reports.
 */
#include "quorrel/parser/parse_session_document.h"

#include <utility>

#include "quorrel/acroform_repair/acroform_repair.h"
#include "quorrel/parser/quorrel.h"

namespace quorrel::parser {

struct SessionDocument::State {
  // Declared before the document, which reads them until it closes.
  std::optional<types::PdfInput> repaired;
  std::optional<pdfium::Document> document;
  std::optional<document_metadata::DocumentMetadata> metadata;
};

SessionDocument::SessionDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
SessionDocument::SessionDocument(SessionDocument&&) noexcept = default;

SessionDocument SessionDocument::open(const Quorrel& parser, const pdfium::Library& library,
                                      const types::PdfInput& input) {
  auto state = std::make_unique<State>();
  const config::QuorrelConfig& config = parser.config();
  if (config.extract_form_fields) state->repaired = acroform_repair::repair_acroform(library, input, config.password);
  state->document.emplace(parser.open_document(library, state->repaired ? *state->repaired : input, config.password));
  return SessionDocument(std::move(state));
}

// No repaired bytes are recorded here, so a later `reopen` would read the input it is given.
SessionDocument SessionDocument::adopt(pdfium::Document document) {
  auto state = std::make_unique<State>();
  state->document.emplace(std::move(document));
  return SessionDocument(std::move(state));
}

SessionDocument::~SessionDocument() {
  // A moved-from object has no state and a closed one no document; neither takes the lock.
  if (!state_ || !state_->document) return;
  // A document exists, so PDFium is loaded: this only waits for the lock.
  const pdfium::Library library = pdfium::Library::init();
  state_->document.reset();
}

void SessionDocument::close(const pdfium::Library&) { state_->document.reset(); }

void SessionDocument::reopen(const Quorrel& parser, const pdfium::Library& library, const types::PdfInput& input) {
  // The old document goes first, so if opening throws, the optional stays empty and a later call
  // can try again with the repaired bytes still held.
  state_->document.reset();
  state_->document.emplace(parser.open_document(library, state_->repaired ? *state_->repaired : input,
                                                parser.config().password));
}

bool SessionDocument::is_open() const { return state_ && state_->document.has_value(); }

const pdfium::Document& SessionDocument::document() const { return *state_->document; }

const std::optional<types::PdfInput>& SessionDocument::repaired() const { return state_->repaired; }

std::optional<document_metadata::DocumentMetadata>& SessionDocument::metadata() { return state_->metadata; }

}  // namespace quorrel::parser
