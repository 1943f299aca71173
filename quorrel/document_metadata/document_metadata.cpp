/*
 * Gathers facts about a PDF from two sources: its raw bytes, held in memory or read from a path,
 * and the document PDFium has already opened. The kind of input decides which raw reader runs;
 * both fill the same struct and leave a field unset when its value cannot be read. The raw pass
 * has to come first, since the signature summary is given the file size it found.
 */
#include "quorrel/document_metadata/document_metadata.h"

#include <cerrno>
#include <string_view>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/numeric/numeric.h"
#include "quorrel/document_metadata/catalog_xmp.h"
#include "quorrel/document_metadata/raw_scan.h"

namespace quorrel::document_metadata {

namespace {

using zyvocr::base::fs::UniqueFd;

// A read that retries interruptions: bytes read, 0 at the end, -errno on failure.
std::int64_t read_some(int fd, char* into, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd, into, capacity);
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

// Everything from the current position to the end, at most `limit` bytes; nothing on a read error.
std::optional<std::string> read_rest(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() < limit) {
    // A read may return fewer bytes than asked for, hence the loop. Capping each request by what
    // is left of `limit` keeps the result from ever exceeding it.
    const std::int64_t got = read_some(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

void raw_facts_of_bytes(std::string_view bytes, DocumentMetadata& meta) {
  meta.raw_file_size = bytes.size();
  // Neither marker can overlap itself, so counting over the whole text finds what the windowed
  // scan of a file finds.
  meta.eof_section_count = count_occurrences_before(bytes, "%%EOF", bytes.size());
  meta.startxref_count = count_occurrences_before(bytes, "startxref", bytes.size());
  meta.trailer_id_pair_differs =
      trailer_id_pair_differs(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), kScanWindowBytes)));
  if (bytes.size() <= kMaxXmpFileBytes) {
    if (auto xmp = catalog_xmp(bytes)) {
      meta.xmp = std::move(xmp->text);
      meta.xmp_truncated = xmp->truncated;
    }
  }
}

void raw_facts_of_file(const std::string& path, DocumentMetadata& meta) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return;
  // The offset of the end is the size. Where seeking is impossible, as on a pipe, the size stays
  // unset and the steps below are skipped.
  const off_t end = ::lseek(fd.get(), 0, SEEK_END);
  if (end >= 0) meta.raw_file_size = static_cast<std::uint64_t>(end);
  // The size probe left the offset at the end, so without this rewind the count would see no
  // bytes. Counting goes window by window and needs no copy of the whole file.
  if (::lseek(fd.get(), 0, SEEK_SET) == 0) {
    const auto counts = count_markers([&](char* into, std::size_t capacity) { return read_some(fd.get(), into, capacity); });
    if (counts) {
      meta.eof_section_count = counts->eof_sections;
      meta.startxref_count = counts->startxrefs;
    }
  }
  if (!meta.raw_file_size) return;
  const std::uint64_t size = *meta.raw_file_size;
  // Taking the smaller of the two keeps the unsigned subtraction from wrapping: a file shorter
  // than the window gives a tail of 0 and is scanned whole.
  const off_t tail = static_cast<off_t>(size - std::min<std::uint64_t>(size, kScanWindowBytes));
  if (::lseek(fd.get(), tail, SEEK_SET) == tail) {
    if (const auto bytes = read_rest(fd.get(), kScanWindowBytes)) meta.trailer_id_pair_differs = trailer_id_pair_differs(*bytes);
  }
  if (size > kMaxXmpFileBytes || ::lseek(fd.get(), 0, SEEK_SET) != 0) return;
  // One byte more than the bound shows a file that grew meanwhile.
  const auto whole = read_rest(fd.get(), kMaxXmpFileBytes + 1);
  // A result of 16,777,217 bytes means the file has outgrown the bound since its size was taken;
  // it is dropped, not cut, and the XMP stays absent.
  if (!whole || whole->size() > kMaxXmpFileBytes) return;
  if (auto xmp = catalog_xmp(*whole)) {
    meta.xmp = std::move(xmp->text);
    meta.xmp_truncated = xmp->truncated;
  }
}

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

DocumentMetadata document_metadata(const types::PdfInput& input, const pdfium::Document& document) {
  DocumentMetadata meta;
  if (const auto* bytes = std::get_if<types::PdfBytes>(&input)) {
    raw_facts_of_bytes(bytes->bytes, meta);
  } else {
    raw_facts_of_file(std::get<types::PdfPath>(input).path, meta);
  }

  meta.creation_date = non_empty(document.meta_text("CreationDate"));
  meta.mod_date = non_empty(document.meta_text("ModDate"));
  meta.file_version = document.file_version();
  const int revision = document.security_handler_revision();
  // A revision of -1 stands for a document without encryption. `is_encrypted` is therefore set
  // either way, while the revision and permissions are set only when it is true.
  meta.is_encrypted = revision != -1;
  if (revision != -1) {
    meta.security_handler_revision = revision;
    meta.permissions = document.permissions();
  }
  if (const auto signatures = document.signature_summary(meta.raw_file_size)) {
    // A count too large for 32 bits becomes the largest value instead of wrapping to a small one.
    meta.signature_count = zyvocr::base::numeric::saturatingCast<std::uint32_t>(signatures->count);
    meta.signature_byte_range_reaches_eof = signatures->byte_range_reaches_eof;
  }
  return meta;
}

}  // namespace quorrel::document_metadata
