// Raw-file forensics: marker counts across window borders and after a failed read, the /ID test,
// the XMP read's bounds (a decompression bomb stops early), the PDFium facts, and the parse stage's
// rules (a converted input gets none; a repaired input is examined as given).
#include "quorrel/document_metadata/document_metadata.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "pdfium/library.h"
#include "quorrel/document_metadata/catalog_xmp.h"
#include "quorrel/document_metadata/raw_scan.h"
#include "quorrel/parser/quorrel.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::document_metadata {
namespace {

using zyvocr::testing::PdfFixtureBuilder;

TEST(DocumentMetadata, CountOccurrencesBefore) {
  struct Case {
    std::string haystack, needle;
    std::size_t limit;
    std::uint32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {"%%EOF\n%%EOF\n", "%%EOF", 100, 2},
           {"%%EOF\n%%EOF\n", "%%EOF", 6, 1},  // the second starts at 6
           {"%%EOF\n%%EOF\n", "%%EOF", 7, 2},
           {"aaaa", "aa", 4, 2},  // non-overlapping
           {"abc", "", 3, 0},
       }) {
    EXPECT_EQ(count_occurrences_before(c.haystack, c.needle, c.limit), c.expected) << c.haystack << " " << c.limit;
  }
}

// Reads `bytes` `chunk` bytes at a time; fails with `error` once `fail_at` bytes were given.
ReadBytes reader(const std::string& bytes, std::size_t chunk, std::size_t fail_at = std::string::npos, int error = EIO) {
  auto offset = std::make_shared<std::size_t>(0);
  return [&bytes, chunk, fail_at, error, offset](char* into, std::size_t capacity) -> std::int64_t {
    if (*offset >= fail_at) return -error;
    const std::size_t n = std::min({capacity, chunk, bytes.size() - *offset});
    bytes.copy(into, n, *offset);
    *offset += n;
    return static_cast<std::int64_t>(n);
  };
}

TEST(DocumentMetadata, MarkersAcrossWindowsCountOnceAndAFailedReadCountsNothing) {
  std::string file(3 * kScanWindowBytes, 'x');
  file.replace(kScanWindowBytes - 2, 5, "%%EOF");            // across the first border
  file.replace(2 * kScanWindowBytes - 63, 9, "startxref");   // within the 64 bytes carried on
  file.replace(2 * kScanWindowBytes - 70, 5, "%%EOF");       // just before them
  file.replace(file.size() - 9, 9, "startxref");
  for (const std::size_t chunk : {kScanWindowBytes * 4, std::size_t{1000}}) {
    const auto counts = count_markers(reader(file, chunk));
    ASSERT_TRUE(counts) << chunk;
    EXPECT_EQ(counts->eof_sections, 2U) << chunk;
    EXPECT_EQ(counts->startxrefs, 2U) << chunk;
  }
  EXPECT_EQ(count_markers(reader(file, 1 << 16, kScanWindowBytes + 5)), std::nullopt);
  const auto empty = count_markers(reader("", 10));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->eof_sections, 0U);
}

TEST(DocumentMetadata, TrailerIdPair) {
  struct Case {
    std::string bytes;
    std::optional<bool> expected;
  };
  for (const Case& c : std::vector<Case>{
           {"trailer << /ID [<AB12> <AB12>] >>", false},
           {"trailer << /ID [<AB12><ab12>] >>", true},
           {"trailer << /ID [<AB12> <AB1>] >>", true},
           {"trailer << /ID[ <AB12> ] >>", std::nullopt},
           {"<< /ID [<01><02>] >> ... << /ID[ <AB12> ] >>", true},  // the earlier complete pair stays
           {"<< /ID [<01><01>] >> << /ID\r\n [<01><02>] >>", true},  // the last pair wins
           {"<< /IDTree [<01><02>] /ID [<AB12> <AB12", std::nullopt},
           {"no identifier", std::nullopt},
       }) {
    EXPECT_EQ(trailer_id_pair_differs(c.bytes), c.expected) << c.bytes;
  }
}

// A one-page PDF whose catalog's /Metadata stream has `entries` and `data`; `padding` bytes of
// comment go before the cross-reference table.
std::string with_metadata(const std::string& entries, const std::string& data, std::size_t padding = 0) {
  PdfFixtureBuilder pdf = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792]", "");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>");
  pdf.stream(5, "/Type /Metadata /Subtype /XML " + entries, data);
  if (padding > 0) pdf.beforeXref = "%" + std::string(padding, 'p') + "\n";
  pdf.trailer = "<< /Size 6 /Root 1 0 R /ID [<AB12> <CD34>] >>";
  return pdf.build();
}

DocumentMetadata facts_of(const std::string& bytes) {
  const pdfium::Library library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(std::string_view(bytes));
  return document_metadata(types::PdfBytes{bytes}, document);
}

TEST(DocumentMetadata, XmpBounds) {
  const std::string xmp = "<x:xmpmeta>" + std::string(100000 - 23, 'm') + "</x:xmpmeta>";
  struct Case {
    std::string name, pdf;
    std::optional<std::string> expected;
    std::optional<bool> truncated;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", with_metadata("", "<x:xmpmeta/>"), "<x:xmpmeta/>", false},
           {"deflated, 100000 bytes", with_metadata("/Filter /FlateDecode", zyvocr::testing::deflate(xmp)),
            xmp.substr(0, 65536), true},
           {"raw bytes when the filter fails", with_metadata("/Filter /FlateDecode", " <x/> "), " <x/> ", false},
           {"spaces only", with_metadata("", "   \n  "), std::nullopt, std::nullopt},
           {"ill-formed UTF-8", with_metadata("", "a\xff" "b"), "a\uFFFDb", false},
       }) {
    SCOPED_TRACE(c.name);
    const DocumentMetadata meta = facts_of(c.pdf);
    EXPECT_EQ(meta.xmp, c.expected);
    EXPECT_EQ(meta.xmp_truncated, c.truncated);
    EXPECT_EQ(meta.raw_file_size, c.pdf.size());
    EXPECT_EQ(meta.eof_section_count, 1U);
    EXPECT_EQ(meta.trailer_id_pair_differs, true);
    EXPECT_EQ(meta.is_encrypted, false);
    EXPECT_EQ(meta.security_handler_revision, std::nullopt);
    EXPECT_EQ(meta.permissions, std::nullopt);
  }
}

TEST(DocumentMetadata, TwentyMebibyteFileHasNoXmp) {
  const std::string pdf = with_metadata("", "<x:xmpmeta/>", 20 * kScanWindowBytes);
  const DocumentMetadata meta = facts_of(pdf);
  EXPECT_EQ(meta.xmp, std::nullopt);
  EXPECT_EQ(meta.raw_file_size, pdf.size());
  EXPECT_EQ(meta.startxref_count, 1U);
  EXPECT_EQ(meta.trailer_id_pair_differs, true);
}

// `total` bytes of 'a' as one zlib stream, made without holding them.
std::string deflated_run(std::uint64_t total) {
  z_stream z{};
  deflateInit(&z, 1);
  const std::string chunk(1 << 20, 'a');
  std::string out;
  char buffer[1 << 16];
  for (std::uint64_t fed = 0; fed < total; fed += chunk.size()) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    z.avail_in = static_cast<uInt>(chunk.size());
    const int flush = fed + chunk.size() >= total ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// Runs again with allocations above 64 MB refused under the sanitizers: inflating the whole
// stream would need a gibibyte.
TEST(DocumentMetadata, HostileSizesXmpBombStopsAfterWhatIsKept) {
  const std::string pdf = with_metadata("/Filter /FlateDecode", deflated_run(std::uint64_t{1} << 30));
  const auto xmp = catalog_xmp(pdf);
  ASSERT_TRUE(xmp);
  EXPECT_EQ(xmp->text, std::string(kMaxXmpBytes, 'a'));
  EXPECT_TRUE(xmp->truncated);
}

TEST(DocumentMetadata, ParseStageExaminesTheInputAsGiven) {
  // Widgets no form lists: the parse works on a repaired copy, the forensics on the input.
  PdfFixtureBuilder pdf = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792] /Annots [5 0 R]", "");
  pdf.object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [100 600 300 630] /P 3 0 R >>");
  const std::string bytes = pdf.build();
  config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  config.extract_form_fields = true;
  config.extract_document_metadata = true;
  const parser::Quorrel parser(config);

  const parser::ParseResult repaired = parser.parse(types::PdfBytes{bytes});
  EXPECT_EQ(repaired.form_type, 1);
  ASSERT_TRUE(repaired.doc_meta);
  EXPECT_EQ(repaired.doc_meta->eof_section_count, 1U);
  EXPECT_EQ(repaired.doc_meta->raw_file_size, bytes.size());

  // A converted input lives in a temporary folder its guard holds: no facts of the conversion.
  zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "input.pdf", bytes);
  conversion::ResolvedInput converted{types::PdfPath{(dir / "input.pdf").string()}, {}};
  EXPECT_TRUE(parser.parse_resolved(converted, std::nullopt, 1000).doc_meta);
  converted.guard.add(conversion::WorkingFolder::create("quorrel-"));
  EXPECT_FALSE(parser.parse_resolved(converted, std::nullopt, 1000).doc_meta);
}

}  // namespace
}  // namespace quorrel::document_metadata
