// `ParseSession`: a document parsed a window of consecutive pages at a time. Opening resolves the
// input once (a conversion's temporary files live as long as the session), opens the document,
// counts its pages and reads its outline; the session keeps that document open, and each batch
// runs the whole parse over its window only on it, with the outline read at opening. A file is
// read through the descriptor opened then, whatever its path names later: a file renamed over the
// path does not reach the batches, and one changed in place fails them. Not safe for concurrent
// use: callers serialise batches.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fs/fd.h"
#include "base/fs/file_state.h"

#include "quorrel/conversion/resolve.h"
#include "quorrel/parser/parse_result.h"
#include "quorrel/parser/parse_session_document.h"
#include "quorrel/parser/quorrel.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::parser {

class ParseSession {
 public:
  static constexpr std::uint32_t kDefaultBatchSize = 25;

  // One window's pages, `start_page` to `end_page` (both included), and their parse result.
  struct Batch {
    std::uint32_t start_page = 0;
    std::uint32_t end_page = 0;
    ParseResult result;
  };

  // Checks, in this order, the output settings, that no page selection is configured ("invalid
  // config: batch parsing cannot be combined with target_pages") and that `batch_size` is at least
  // 1 ("invalid config: batch size must be at least 1"); then resolves the input, and under the
  // PDFium lock opens the document, counts its pages and reads its outline. The session works on a
  // copy of `parser`. Throws QuorrelError, or pdfium::LibraryInitFailure when PDFium cannot load;
  // nothing it made remains then, and the lock is free.
  static ParseSession open(const Quorrel& parser, types::PdfInput input,
                           std::uint32_t batch_size = kDefaultBatchSize);

  // The next window: from the first page not yet parsed, at most `batch_size` pages, never past
  // the smaller of the page count and the configured page limit. Absent when no page is left.
  // Throws QuorrelError, "IO error: ..." when the file changed since the session opened it; the
  // same window is then tried again on the next call.
  std::optional<Batch> next_batch();

  std::uint32_t total_pages() const { return total_pages_; }
  // The last page batches cover (0 when there is none).
  std::uint32_t end_page() const { return end_page_; }
  std::uint32_t batch_size() const { return batch_size_; }

 private:
  ParseSession(const Quorrel& parser, conversion::ResolvedInput resolved, std::uint32_t batch_size)
      : parser_(parser),
        resolved_(std::make_unique<conversion::ResolvedInput>(std::move(resolved))),
        batch_size_(batch_size) {}

  // Opens the file a path input names, and points the input at its descriptor.
  void hold_file();
  // Throws when the file held is no longer as it was when opened.
  void require_unchanged() const;

  Quorrel parser_;
  // On the heap: the open document reads a byte input in place, wherever the session moves.
  std::unique_ptr<conversion::ResolvedInput> resolved_;
  zyvocr::base::fs::UniqueFd file_;
  std::optional<zyvocr::base::fs::FileState> file_state_;
  std::string path_;  // the path the file was opened by, for messages
  // Declared after what it reads, so that it closes first.
  std::optional<SessionDocument> document_;
  std::vector<types::OutlineTarget> outline_;
  std::uint32_t batch_size_ = kDefaultBatchSize;
  std::uint32_t total_pages_ = 0;
  std::uint32_t end_page_ = 0;
  std::uint64_t pages_read_ = 0;  // by the document since it was last opened
  // 64 bits, so that a window ending at the largest page number still leaves the session exhausted.
  std::uint64_t next_page_ = 1;
};

}  // namespace quorrel::parser
