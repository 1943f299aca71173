/*
 * Opens documents through the library handle and checks what callers get back: errors by kind and
 * text, outlines, metadata, forms and the page units. Most inputs are small PDFs built in memory,
 * and a document goes on reading from the bytes it was opened from, so those bytes are declared
 * before it and outlive it. Page units are tested along two paths, from the page dictionaries and
 * from a scan of the raw file. The last tests cover loading the shared library itself, first with
 * a failing search and then from many threads that take turns on its lock.
 */
#include "pdfium/library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "base/unicode/convert.h"
#include "pdfium/pdfium.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using Kind = PdfiumError::Kind;
using zyvocr::testing::PdfFixtureBuilder;
using zyvocr::testing::textDocument;

// The kind and text of what `open` throws; "opened" when it does not throw.
template <class Open>
std::pair<std::optional<Kind>, std::string> failure(Open open) {
  // Only PdfiumError is turned into a result; any other exception leaves the function and fails
  // the test. A call that succeeds has no kind, so it cannot be mistaken for one of the expected
  // errors.
  try {
    open();
    return {std::nullopt, "opened"};
  } catch (const PdfiumError& e) {
    return {e.kind(), e.what()};
  }
}

// The page index counts from 0, while the fixture's own text counts from 1: index 0 reads "Page
// 1". The result is a string of its own and stays good after the page is closed.
std::string pageText(const Document& document, int index) {
  const Page page = document.page(index);
  return zyvocr::base::unicode::fromCodePoints(page.text().text());
}

TEST(PdfiumDocument, BadFilesFailWithTheirKindAndText) {
  const auto library = Library::init();
  const std::string encrypted = zyvocr::testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string();
  const std::string valid = zyvocr::testing::testData("qpdf/c-object-streams.pdf").string();
  // A pipe without a writer and a device would hold PDFium's blocking open (and the lock) forever.
  const auto folder = zyvocr::base::tempfile::TempDir::create("pdfium-test");
  const std::string fifo = (folder / "pipe.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> password;
    Kind kind;
    const char* text;
  };
  // Strings with a NUL are built with their length, since a plain literal would end there. The
  // last case matters because "view" is the right password: cut at the NUL, the six bytes would
  // open the file instead of failing.
  const std::vector<Case> cases = {
      {"missing file", "/no/such/file.pdf", std::nullopt, Kind::FileNotFound, "file not found"},
      {"no password", encrypted, std::nullopt, Kind::PasswordRequired, "password required"},
      {"wrong password", encrypted, "guess", Kind::IncorrectPassword, "incorrect password"},
      {"not a PDF", zyvocr::testing::testData("ocrmypdf/invalid.pdf").string(), std::nullopt,
       Kind::InvalidFormat, "invalid PDF format"},
      // Were the path cut at the NUL, PDFium would open the valid file before it.
      {"NUL in the path", valid + std::string("\0.pdf", 5), std::nullopt, Kind::FileNotFound, "file not found"},
      {"a FIFO", fifo, std::nullopt, Kind::InvalidFormat, "invalid PDF format"},
      {"a device", "/dev/zero", std::nullopt, Kind::InvalidFormat, "invalid PDF format"},
      {"a folder", folder.path().string(), std::nullopt, Kind::FileNotFound, "file not found"},
      {"NUL in the password", encrypted, std::string("view\0x", 6), Kind::OperationFailed, "operation failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [kind, text] = failure([&] { library.load_document(c.path, c.password); });
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(text, c.text);
  }
  // The same encrypted file opens with its user password, which shows that the failures above came
  // from the password and not from the file.
  EXPECT_EQ(library.load_document(encrypted, "view").page_count(), 30);
  // A damaged cross-reference table is rebuilt.
  EXPECT_EQ(library.load_document(zyvocr::testing::testData("qpdf/append-page-content-damaged.pdf").string())
                .page_count(),
            30);
}

// A document without pages is no error. Every index is then out of range, and a negative one fails
// in the same way as one past the end.
TEST(PdfiumDocument, ZeroPageDocumentOpensAndHasNoPages) {
  const auto library = Library::init();
  const std::string bytes = textDocument(0).build();
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(document.page_count(), 0);
  const auto [kind, text] = failure([&] { document.page(0); });
  EXPECT_EQ(kind, Kind::PageNotFound);
  EXPECT_EQ(text, "page not found");
  EXPECT_EQ(failure([&] { document.page(-1); }).first, Kind::PageNotFound);
}

// Catalog 1, pages 2, font 3, page 4, content 5; `extra` objects from 6 on; `catalog` entries and
// trailer entries added as given.
std::string documentWith(const std::vector<std::string>& extra, const std::string& catalog,
                         const std::string& trailer = "") {
  // Starts from the one-page text document and replaces its catalog, so the caller's entries can
  // refer to the extra objects: extra[0] is object 6, extra[1] is object 7 and so on.
  PdfFixtureBuilder pdf = textDocument(1);
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>");
  for (std::size_t i = 0; i < extra.size(); ++i) pdf.object(static_cast<std::int64_t>(6 + i), extra[i]);
  // /Size is one more than the highest object number: two extra objects are 6 and 7, which gives
  // 8.
  pdf.trailer = "<< /Size " + std::to_string(6 + extra.size()) + " /Root 1 0 R " + trailer + " >>";
  return pdf.build();
}

TEST(PdfiumDocument, OutlineIsDepthFirstAndEndsOnCycles) {
  const auto library = Library::init();
  // 6 outline root; 7 "First" with child 8 "Child"; 9 "Web" (a URI action only).
  const std::string bytes = documentWith(
      {"<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
       "<< /Title (First) /Parent 6 0 R /Next 9 0 R /First 8 0 R /Last 8 0 R /Count 1 /Dest [4 0 R /XYZ 0 700 0] >>",
       "<< /Title (Child) /Parent 7 0 R /Dest [4 0 R /Fit] >>",
       "<< /Title (Web) /Parent 6 0 R /Prev 7 0 R /A << /S /URI /URI (https://example.org) >> >>"},
      "/Outlines 6 0 R");
  const Document document = library.load_document_from_bytes(bytes);
  // A bookmark comes before its children and those before its next sibling, so the child stands
  // between the two top entries. Depth counts from 1.
  const auto outline = document.outline();
  ASSERT_EQ(outline.size(), 3U);
  EXPECT_EQ(outline[0].title, "First");
  EXPECT_EQ(outline[0].depth, 1);
  EXPECT_EQ(outline[0].page_index, 0);
  // The height comes from the /XYZ destination. /Fit names a page but no position, so the child
  // has a page and no y, and the web link has neither.
  EXPECT_EQ(outline[0].y, 700.0F);
  EXPECT_EQ(outline[1].title, "Child");
  EXPECT_EQ(outline[1].depth, 2);
  EXPECT_EQ(outline[1].page_index, 0);
  EXPECT_EQ(outline[1].y, std::nullopt);
  EXPECT_EQ(outline[2].title, "Web");
  EXPECT_EQ(outline[2].depth, 1);
  EXPECT_EQ(outline[2].page_index, std::nullopt);

  // A bookmark that is its own child and its own next sibling.
  const std::string cyclic = documentWith(
      {"<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >>",
       "<< /Title (Loop) /Parent 6 0 R /First 7 0 R /Last 7 0 R /Next 7 0 R /Count 1 >>"},
      "/Outlines 6 0 R");
  const Document looping = library.load_document_from_bytes(cyclic);
  // That this call returns at all is the main check. The bound leaves room for the entry to be met
  // once more before the walk notices the cycle.
  const auto entries = looping.outline();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].title, "Loop");
  EXPECT_LE(entries.size(), 2U);
}

TEST(PdfiumDocument, InformationReads) {
  const auto library = Library::init();
  // The producer is written as UTF-16 with a byte order mark, FEFF, followed by 00E9; it must come
  // back as the one letter and not as raw bytes.
  const std::string bytes =
      documentWith({"<< /Creator (Zyv) /Producer <FEFF00E9> >>"}, "/PageLabels << /Nums [0 << /S /D /P (p-) >>] >>",
                   "/Info 6 0 R");
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(document.meta_text("Creator"), "Zyv");
  EXPECT_EQ(document.meta_text("Producer"), "\u00e9");
  EXPECT_EQ(document.meta_text("CreationDate"), "") << "an absent key reads as the empty text";
  // A key with a NUL inside is refused with no value, which differs from the empty text of an
  // absent key. Otherwise it would be looked up as "Cre".
  EXPECT_EQ(document.meta_text(std::string("Cre\0ator", 8)), std::nullopt);
  // The label joins the prefix p- with a decimal number that starts at 1 for the first page.
  EXPECT_EQ(document.page_label(0), "p-1");
  EXPECT_EQ(document.page_label(-1), std::nullopt);
  // The version is given as a whole number, so 1.7 reads as 17. The -1 below stands for a document
  // without encryption.
  EXPECT_EQ(document.file_version(), 17);
  EXPECT_EQ(document.security_handler_revision(), -1);
  EXPECT_EQ(document.form_type(), 0);
  EXPECT_FALSE(document.form_environment());
  EXPECT_TRUE(document.xfa_packets().empty());
  // The file's size is passed in so that a signature's byte range can be compared with the end of
  // the file. With no signature there is nothing to compare, and that answer stays empty instead
  // of false.
  const auto signatures = document.signature_summary(bytes.size());
  ASSERT_TRUE(signatures);
  EXPECT_EQ(signatures->count, 0);
  EXPECT_EQ(signatures->byte_range_reaches_eof, std::nullopt);

  const std::string plainBytes = textDocument(1).build();  // outlives the document read from it
  const Document plain = library.load_document_from_bytes(plainBytes);
  EXPECT_EQ(plain.page_label(0), std::nullopt) << "a page without a label";
}

TEST(PdfiumDocument, FormEnvironmentForADocumentWithAForm) {
  const auto library = Library::init();
  const std::string bytes = documentWith(
      {"<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [10 10 100 30] /P 4 0 R >>"},
      "/AcroForm << /Fields [6 0 R] >>");
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(document.form_type(), 1);
  // Declared after the document, so it is destroyed before it; the form environment belongs to the
  // open document.
  const auto form = document.form_environment();
  ASSERT_TRUE(form);
  EXPECT_NE(form->handle(), nullptr);
  // Has no result to check: the call must merely return for a document that has no actions.
  form->run_document_actions();
}

// /UserUnit 2 on a Letter page, none on a square one, and a Letter page turned a quarter.
std::string userUnitDocument() {
  // The third page has no unit of its own. Its quarter turn makes it 792 by 612, the first page's
  // size with the sides exchanged, which is what the scan's matching is tested with.
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /UserUnit 2 >>");
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>");
  pdf.object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>");
  return pdf.build();
}

TEST(PdfiumDocument, UserUnitsComeFromTheRawFileWhenTheLibraryCannotTell) {
  // While this lives, the library acts as if it had no entry for reading units, and documents
  // opened in the meantime fall back on the raw scan.
  const testing::ScopedNoUserUnitEntry noEntry;
  const auto library = Library::init();
  zyvocr::testing::ScratchDir scratch;
  const std::string bytes = userUnitDocument();
  zyvocr::testing::writeFile(scratch / "units.pdf", bytes);
  const Document fromFile = library.load_document((scratch / "units.pdf").string());
  const Document fromBytes = library.load_document_from_bytes(bytes);
  // The scan needs the raw bytes, which come from the disk in one case and from the caller's
  // memory in the other; both must give the same list.
  for (const Document* document : {&fromFile, &fromBytes}) {
    EXPECT_EQ(document->user_units(), (std::vector<float>{2, 1, 2}));
    EXPECT_EQ(document->page(0).user_unit(), 2);
    EXPECT_EQ(document->page(1).user_unit(), 1);
    EXPECT_EQ(document->page(2).user_unit(), 2) << "a turned page matches with width and height exchanged";
  }
  const std::string noneBytes = textDocument(2).build();  // outlives the document read from it
  const Document none = library.load_document_from_bytes(noneBytes);
  // With no unit anywhere in the file the list is empty and not filled with ones, and a page then
  // falls back to 1.
  EXPECT_TRUE(none.user_units().empty());
  EXPECT_EQ(none.page(1).user_unit(), 1);
}

// Our layer reads each page dictionary's own /UserUnit, also from inside an object stream, where
// the raw scan cannot see it; a page of the same size without one keeps unit 1.
TEST(PdfiumDocument, UserUnitsComeFromThePageDictionaries) {
  const auto library = Library::init();
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /UserUnit 2 >>");
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  const std::string plain = pdf.build();
  QPDF qpdf;
  // QPDF reads from this buffer without taking it over, so `plain` has to stay in place until the
  // writer is done.
  qpdf.processMemoryFile("units", plain.data(), plain.size());
  QPDFWriter writer(qpdf);
  writer.setOutputMemory();
  // Moves the page dictionaries into compressed object streams, where a search of the raw bytes
  // finds no /UserUnit.
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  const std::string packed(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  // These two assertions guard the test itself: if the writer left the dictionaries in plain text,
  // the packed copy would prove nothing beyond the plain one.
  ASSERT_NE(packed.find("/ObjStm"), std::string::npos);
  ASSERT_EQ(packed.find("/UserUnit"), std::string::npos) << "the unit sits in a compressed object stream";
  for (const std::string* bytes : {&plain, &packed}) {
    const Document document = library.load_document_from_bytes(*bytes);
    const Page first = document.page(0);
    EXPECT_EQ(first.user_unit(), 2);
    const auto box = first.view_box();
    ASSERT_TRUE(box);
    // The unit scales the viewport: 612 * 2 = 1224 wide and 792 * 2 = 1584 high.
    EXPECT_FLOAT_EQ(first.viewport_size(*box).width, 1224);
    EXPECT_FLOAT_EQ(first.viewport_size(*box).height, 1584);
    EXPECT_EQ(document.page(1).user_unit(), 1) << "a page of the same size without a unit";
  }
  // The raw scan, still used when the slot is empty, gives every page of that size the unit.
  const testing::ScopedNoUserUnitEntry noEntry;
  const Document scanned = library.load_document_from_bytes(plain);
  // The scan matches by page size alone, so the second page gets 2 here, though its dictionary,
  // read directly above, gives 1.
  EXPECT_EQ(scanned.user_units(), (std::vector<float>{2, 2}));
}

// Two objects with different units and the same size: the first in the file wins.
TEST(PdfiumDocument, FirstMatchingUnitWins) {
  const testing::ScopedNoUserUnitEntry noEntry;
  const auto library = Library::init();
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /UserUnit 3 >>");
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /UserUnit 5 >>");
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);
  // Both pages are 400 by 400, so each matches object 3 first and the 5 of object 4 is never used.
  EXPECT_EQ(document.user_units(), (std::vector<float>{3, 3}));
}

// A document of 2 GiB or more is read in place through the 64-bit size: a sparse file whose
// objects lie past the 2 GiB mark, mapped into memory.
TEST(PdfiumDocument, OpensADocumentOfTwoGigabytesFromMemory) {
  const auto library = Library::init();
  // 2^31 + 4096 is 2147487744, just past what a signed 32-bit offset can hold, so every object
  // needs the wider size.
  const std::size_t base = (std::size_t{1} << 31) + 4096;
  PdfFixtureBuilder pdf = textDocument(1);
  // The builder makes only the tail of the file, and the header is written separately at offset 0.
  // It must be emptied before the layout is measured below, or the offsets would count it.
  pdf.header.clear();
  // The builder counts offsets from the start of its own output. Each is moved by `base` before
  // the table is written, because the output is placed that far into the file.
  pdf.table = [base](const PdfFixtureBuilder::Layout& layout) {
    PdfFixtureBuilder::Layout shifted = layout;
    for (auto& [number, offset] : shifted.offsets) offset += base;
    return PdfFixtureBuilder::standardTable(shifted);
  };
  // The pointer to the table needs the same shift, since it too is an offset from the start of the
  // whole file.
  pdf.startxref = std::to_string(base + pdf.layout().xrefOffset);
  const std::string tail = pdf.build();
  zyvocr::testing::ScratchDir scratch;
  const std::string path = (scratch / "large.pdf").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string header = "%PDF-1.7\n";
  ASSERT_EQ(::pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
  // Writing this far on leaves a hole after the header, which reads as zeros and takes up almost
  // no disk space.
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(base)), static_cast<ssize_t>(tail.size()));
  const std::size_t size = base + tail.size();
  // The mapping stays valid after the descriptor is closed. The document has an inner scope of its
  // own so that it is gone before the memory is unmapped.
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  {
    const Document document = library.load_document_from_bytes(std::string_view(static_cast<const char*>(mapped), size));
    ASSERT_EQ(document.page_count(), 1);
    EXPECT_EQ(pageText(document, 0), "Page 1");
  }
  ::munmap(mapped, size);
}

// Library::init never aborts: a failed search is an exception the caller can catch, and the next
// attempt searches again.
TEST(PdfiumLibraryDeathTest, InitFailureIsAnException) {
  // This style runs the test program anew for the child process, so no earlier test has already
  // loaded the library there and the search really happens.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each exit code names the step that went wrong: 1 when try_init did not throw, 2 when the kind
  // was another, 3 when init did not throw. The child reaches 0 only if the last init, with the
  // normal search places back, succeeds.
  EXPECT_EXIT(
      {
        {
          const pdfium_sys::dynamic::testing::ScopedCandidates nowhere({"/no/such/folder/libpdfium.so"});
          try {
            Library::try_init();
            std::exit(1);
          } catch (const PdfiumError& e) {
            if (e.kind() != Kind::LibraryUnavailable) std::exit(2);
          }
          try {
            Library::init();
            std::exit(3);
          } catch (const LibraryInitFailure& e) {
            // Standard error is what the pattern at the end is matched against, so the full
            // message has to be printed here.
            std::fprintf(stderr, "%s\n", e.what());
          }
        }
        const auto library = Library::init();  // found now
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "failed to load pdfium shared library: could not find pdfium shared library\\. Last error: "
      "/no/such/folder/libpdfium\\.so: .*\\. Looked for it, in this order, at /no/such/folder/libpdfium\\.so; a "
      "folder named by PDFIUM_LIB_PATH is searched before all others\\. Set PDFIUM_LIB_PATH to the directory "
      "containing libpdfium\\.so");
}

// Many threads each take the lock, open the same file, read all its text and close it: every
// thread sees what one thread alone sees.
TEST(PdfiumLibrary, ThreadsTakeTurnsAndAgree) {
  const std::string path = zyvocr::testing::testData("qpdf/c-object-streams.pdf").string();
  // The handle is taken first and so released last, after the document is closed: the whole
  // reading happens under the lock.
  const auto readAll = [&path] {
    const auto library = Library::init();
    const Document document = library.load_document(path);
    std::string text;
    for (int index = 0; index < document.page_count(); ++index) text += pageText(document, index) + "\f";
    return text;
  };
  // Read by one thread before the others start. The lock is free again when the call returns, or
  // the threads below would wait forever.
  const std::string expected = readAll();
  ASSERT_FALSE(expected.empty());
  constexpr int kThreads = 8;
  // Sized in advance, so each thread writes to its own element and the vector never moves under
  // them.
  std::vector<std::string> results(kThreads);
  {
    // A jthread joins when it is destroyed, so leaving this block waits for all eight and the
    // comparison below reads finished results.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < 3; ++round) results[static_cast<std::size_t>(t)] = readAll();
      });
    }
  }
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace quorrel::pdfium
