// Document metadata forensics: how a PDF was made and changed, from its raw bytes (update markers,
// the trailer's /ID pair, the catalog's XMP) and from PDFium (dates, version, encryption,
// signatures). Nothing here fails: what cannot be read stays absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pdfium/document.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::document_metadata {

struct DocumentMetadata {
  std::optional<std::string> creation_date;  // the info dictionary's raw date texts, when not empty
  std::optional<std::string> mod_date;
  std::optional<std::int32_t> file_version;  // 17 for PDF 1.7
  std::optional<bool> is_encrypted;          // always set
  std::optional<std::int32_t> security_handler_revision;
  std::optional<std::uint64_t> permissions;  // only for an encrypted document
  std::optional<std::uint32_t> eof_section_count;  // "%%EOF" markers in the whole file
  std::optional<std::uint32_t> startxref_count;    // "startxref" keywords in the whole file
  std::optional<bool> trailer_id_pair_differs;     // the last /ID pair of the file's last MiB
  std::optional<std::uint64_t> raw_file_size;
  std::optional<std::string> xmp;  // the catalog's XMP, at most its first 65536 bytes
  std::optional<bool> xmp_truncated;  // set with `xmp`
  std::optional<std::uint32_t> signature_count;
  std::optional<bool> signature_byte_range_reaches_eof;
};

// The XMP is read only from files up to this size.
inline constexpr std::uint64_t kMaxXmpFileBytes = 16'777'216;

// The facts of `input` (as the caller gave it) and of `document`, opened from it. The caller holds
// the PDFium lock.
DocumentMetadata document_metadata(const types::PdfInput& input, const pdfium::Document& document);

}  // namespace quorrel::document_metadata
