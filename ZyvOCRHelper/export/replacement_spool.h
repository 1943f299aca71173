// The replacement spool of a single-source export: a private folder holding each replaced page as
// a one-page PDF ("page-<index>-<UUID>.pdf"), consolidated into chunk files of up to 32 pages
// ("replacement-pages-<n>.pdf") before the output is written; and the rules that choose the writer
// which assembles the output (the structure test, the streaming threshold and share).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/export/source_file.h"
#include "platform/pdfkit/editable_document.h"

namespace zyvocr {

// Replaced pages: 0-based source page index to the one-page PDF made for it.
using ReplacementPdfMap = std::map<std::int64_t, std::filesystem::path>;

struct ReplacementPdfSpoolChunk {
  std::filesystem::path url;
  std::int64_t pageCount = 0;
};

struct ReplacementPdfSpoolPageLocation {
  std::int64_t chunkIndex = 0;  // into ReplacementPdfSpool::chunks
  std::int64_t pageIndex = 0;   // 0-based page within that chunk file
};

struct ReplacementPdfSpool {
  std::vector<ReplacementPdfSpoolChunk> chunks;  // in creation order
  std::map<std::int64_t, ReplacementPdfSpoolPageLocation> pageLocations;  // by source page index
};

// Where the streaming writer finds a replacement page: a page of a PDF file.
struct StreamingReplacementPdfPageLocation {
  std::filesystem::path url;
  std::int64_t pageIndex = 0;
};
using StreamingReplacementLocations = std::map<std::int64_t, StreamingReplacementPdfPageLocation>;

inline constexpr std::size_t kReplacementPagesPerChunk = 32;

// A new, empty spool folder "zyvocr-export-spool-<UUID>" (mode 0700) in the temporary folder.
// First removes spool folders of this user left there by exports that ended without clearing up
// (unchanged for 24 hours); other entries, and anything that is not a plain folder, are left
// alone. Throws base::fs::FileError when the folder cannot be made. The caller removes the folder
// with whatever it holds (ExportStagingCleanup does it).
std::filesystem::path createReplacementSpoolDirectory();

// The spool file of a replaced page: "page-<index>-<UUID>.pdf" in the folder.
std::filesystem::path replacementPageSpoolFile(const std::filesystem::path& spoolDirectory, std::int64_t pageIndex);

// ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE is exactly "1": the first streaming write of a
// page-preserving export fails on purpose, so that tests reach its recovery.
bool shouldForceInitialStreamingFailureForTests();

// The dictionary holds an object under the key (written without its solidus).
bool pdfDictionaryContainsObject(QPDFObjectHandle dictionary, std::string_view key);

// Whether only the structure-preserving writer may write this document: its catalog holds a form,
// outline, structure tree, names, destinations or other document structure, or a page holds
// annotations (even an empty list), a transparency group, page-level structure or metadata, a
// user unit or presentation entries. A page that cannot be inspected counts as structured.
bool pdfRequiresStructurePreservingWriter(const platform::pdfkit::EditableDocument& document);

// Whether the output should first be streamed: at least the streaming threshold of pages, at
// least 90 % of them replaced, and a source that opens with `pageCount` pages and needs no
// structure-preserving writer.
bool shouldStreamLargeReplacementPdf(const SourceFile& source, std::int64_t pageCount,
                                     std::int64_t replacementCount);

// Draws the replaced pages, in page order, into chunk files of up to 32 pages each in the spool
// folder and deletes each one-page file once its chunk is complete. The invisible text of a
// chunk's pages shares one font of the chunk (coretext::glyphlessFontSharing). Nothing for an
// empty map.
// Throws HelperError "Could not read replacement PDF page <n> in <sourcePath>." for a file that is
// not a one-page PDF, "Could not create replacement PDF spool for <sourcePath>." when a chunk file
// cannot be made, and "PDF export was cancelled.". What a failure leaves goes with the spool folder.
std::optional<ReplacementPdfSpool> consolidateReplacementPdfPages(const ReplacementPdfMap& replacementURLs,
                                                                  const std::filesystem::path& spoolDirectory,
                                                                  const std::string& sourcePath);

}  // namespace zyvocr
