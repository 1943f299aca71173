#include "quorrel/parser/parse_session.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <variant>

#include "base/fs/file_error.h"
#include "base/fs/system_path.h"

#include "pdfium/pdfium.h"
#include "quorrel/error/error.h"
#include "quorrel/stages/outline.h"

namespace quorrel::parser {

namespace {

using error::QuorrelError;

constexpr std::uint64_t kLastPageNumber = std::numeric_limits<std::uint32_t>::max();
// Pages a session's document serves before it is opened afresh. What it holds grows by some 20 KiB
// a page on a pdflatex book (tests/data/review/markdown/gen.py); opening it again costs about what
// a few pages cost, PDFium walking its page tree to the next page anew included.
constexpr std::uint64_t kPagesPerOpening = 500;

}  // namespace

void ParseSession::hold_file() {
  const auto* path = std::get_if<types::PdfPath>(&resolved_->input);
  if (path == nullptr) return;
  try {
    zyvocr::base::fs::RegularFile opened = zyvocr::base::fs::openRegularFile(path->path);
    file_state_ = zyvocr::base::fs::fileState(opened.fd.get());
    if (!file_state_) return;
    file_ = std::move(opened.fd);
  } catch (const zyvocr::base::fs::FileError&) {
    // Left to the opening of the document, which reports it as PDFium's failure.
    return;
  }
  path_ = path->path;
  resolved_->input = types::PdfPath{zyvocr::base::fs::descriptorPath(file_.get())};
}

void ParseSession::require_unchanged() const {
  if (file_ && zyvocr::base::fs::fileState(file_.get()) != file_state_) {
    throw QuorrelError(QuorrelError::Kind::Io, path_ + " changed since the batch session opened it");
  }
}

ParseSession ParseSession::open(const Quorrel& parser, types::PdfInput input, std::uint32_t batch_size) {
  parser.validate_output_config();
  if (parser.config().target_pages) {
    throw QuorrelError(QuorrelError::Kind::InvalidConfig, "batch parsing cannot be combined with target_pages");
  }
  if (batch_size == 0) throw QuorrelError(QuorrelError::Kind::InvalidConfig, "batch size must be at least 1");

  ParseSession session(parser, parser.resolve_input(std::move(input)), batch_size);
  session.hold_file();
  {
    const pdfium::Library library = pdfium::Library::init();
    SessionDocument document = SessionDocument::open(session.parser_, library, session.resolved_->input);
    // Closed under the lock held here when reading it fails.
    try {
      session.total_pages_ = static_cast<std::uint32_t>(std::max(document.document().page_count(), 0));
      session.outline_ = stages::outline(document.document());
    } catch (...) {
      document.close(library);
      throw;
    }
    session.document_.emplace(std::move(document));
  }
  const std::uint64_t limit = std::min<std::uint64_t>(parser.config().max_pages, kLastPageNumber);
  session.end_page_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, session.total_pages_));
  return session;
}

std::optional<ParseSession::Batch> ParseSession::next_batch() {
  if (next_page_ > end_page_) return std::nullopt;
  const auto start = static_cast<std::uint32_t>(next_page_);
  const auto end = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(end_page_, std::min(next_page_ + batch_size_ - 1, kLastPageNumber)));
  std::vector<std::uint32_t> pages;
  pages.reserve(end - start + 1);
  for (std::uint64_t page = start; page <= end; ++page) pages.push_back(static_cast<std::uint32_t>(page));
  const std::size_t count = pages.size();
  require_unchanged();
  // What PDFium and the probe keep of the pages read grows with them: past a bound, the document
  // is opened afresh (from the same file), so that a session's memory does not grow with the
  // document. A reopening that failed is tried again with the window.
  if (pages_read_ >= kPagesPerOpening || !document_->is_open()) {
    const pdfium::Library library = pdfium::Library::init();
    document_->reopen(parser_, library, resolved_->input);
    pages_read_ = 0;
  }
  // The window's own count as the page limit: the configured limit already bounds end_page_.
  ParseResult result = parser_.parse_resolved(*resolved_, std::move(pages), count, outline_, &*document_);
  pages_read_ += count;
  next_page_ = std::uint64_t{end} + 1;
  return Batch{start, end, std::move(result)};
}

}  // namespace quorrel::parser
