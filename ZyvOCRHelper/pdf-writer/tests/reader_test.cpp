/*
 * Checks which PDF files the strict reader accepts, and how it refuses the rest. The table-driven
 * tests start from a valid document made by PdfFixtureBuilder, change one detail, write the bytes
 * to a scratch file and open it through openOverlaying. Refusal takes three forms that callers
 * must tell apart: a null document when the file as a whole is unacceptable, a Failure when one
 * object proves bad on being read later, and a system_error when the path cannot be opened. Later
 * tests check the data kept for the writer, and files produced by qpdf and pdftocairo.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/pdf_limits.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "base/fs/fd.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using pdf_writer::testing::deflate;
using pdf_writer::testing::PdfFixtureBuilder;
using zyvocr::testing::runProgram;
using pdf_writer::testing::textDocument;
using ZyvOCRPdfSyntax::Failure;
using ZyvOCRPdfSyntax::Reference;
using Document = ZyvOCRPdfIncrementalDocument;

// Gives the tests a scratch directory, and a shortcut from bytes in memory to an opened document.
// The reader works on real files, so every generated PDF has to reach the disk first.
class StrictReader : public pdf_writer::testing::ScratchPdfTest {
 protected:
  // Returns null when the reader refuses the file. Tests that need the path again, for a second
  // open or a rename, call write themselves.
  std::unique_ptr<Document> open(const std::string& bytes) { return Document::openOverlaying(write(bytes)); }
};

// A tail after the startxref number that puts "startxref" exactly `distance` bytes before the end.
std::string tailReaching(const PdfFixtureBuilder& builder, std::size_t distance) {
  // Counts the bytes the tail cannot change: the keyword with its line end (10), the digits of the
  // offset, and the end marker with the line end before it (6). With a three-digit offset that is
  // 19, so a distance of 1024 leaves 1005 spaces.
  const std::size_t used = std::string("startxref\n").size() + std::to_string(builder.layout().xrefOffset).size() +
                           std::string("\n%%EOF").size();
  // The padding is spaces because white space after the end marker is accepted while other bytes
  // there are not. The distance must be at least the bytes already used, or the unsigned
  // subtraction wraps to a huge count.
  return "\n%%EOF" + std::string(distance - used, ' ');
}

// Guards the accepted subset of the file frame: header, tail, trailer keys and the table. Each row
// changes one thing in an otherwise valid three-page file.
TEST_F(StrictReader, AcceptsOnlyTheStrictSubset) {
  // The base document holds objects 1 to 9, so the smallest valid Size is 10; the row with Size 9
  // shows that Size must exceed the highest number listed. The long ID row uses 258 hex digits
  // because two digits make one byte, giving 129.
  const struct {
    std::string name;
    // Runs before build. It may ask the builder for its layout, because replacing the startxref
    // text or the tail does not move the objects or the table that come before them.
    std::function<void(PdfFixtureBuilder&)> change;
    // Whether opening must yield a document. A refused row expects null, so an exception from the
    // reader fails the test as well.
    bool opens;
  } cases[] = {
      {"valid", [](PdfFixtureBuilder&) {}, true},
      {"header 1.0", [](PdfFixtureBuilder& b) { b.header = "%PDF-1.0\n"; }, true},
      {"header 1.8", [](PdfFixtureBuilder& b) { b.header = "%PDF-1.8\n"; }, false},
      {"header 2.0", [](PdfFixtureBuilder& b) { b.header = "%PDF-2.0\n"; }, false},
      {"no header", [](PdfFixtureBuilder& b) { b.header = "%PDX-1.4\n"; }, false},
      {"EOF then CR LF", [](PdfFixtureBuilder& b) { b.tail = "\n%%EOF\r\n"; }, true},
      {"EOF without line end", [](PdfFixtureBuilder& b) { b.tail = "\n%%EOF"; }, true},
      {"second EOF", [](PdfFixtureBuilder& b) { b.tail = "\n%%EOF\n%%EOF\n"; }, false},
      {"comment after EOF", [](PdfFixtureBuilder& b) { b.tail = "\n%%EOF\n% x\n"; }, false},
      {"comment before EOF", [](PdfFixtureBuilder& b) { b.tail = "\n% x\n%%EOF\n"; }, false},
      {"startxref 1025 bytes from end", [](PdfFixtureBuilder& b) { b.tail = tailReaching(b, 1'025); }, false},
      {"startxref 1024 bytes from end", [](PdfFixtureBuilder& b) { b.tail = tailReaching(b, 1'024); }, true},
      {"startxref not a number", [](PdfFixtureBuilder& b) { b.startxref = "oops"; }, false},
      {"startxref off by one", [](PdfFixtureBuilder& b) { b.startxref = std::to_string(b.layout().xrefOffset + 1); }, false},
      {"startxref 8", [](PdfFixtureBuilder& b) { b.startxref = "8"; }, false},
      {"startxref at an object, as a stream's table is",
       [](PdfFixtureBuilder& b) { b.startxref = std::to_string(b.layout().offsets.at(2)); }, false},
      {"trailer with Info and ID",
       [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /Info 3 0 R /ID [<00> (x)] >>"; }, true},
      {"trailer Prev", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /Prev 9 >>"; }, false},
      {"trailer Encrypt", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /Encrypt 3 0 R >>"; }, false},
      {"trailer XRefStm", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /XRefStm 9 >>"; }, false},
      {"trailer DocChecksum",
       [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /DocChecksum /0123456789ABCDEF >>"; }, false},
      {"ID of one string", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /ID [<00>] >>"; }, false},
      {"ID string of 129 bytes",
       [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /ID [<00> <" + std::string(258, 'A') + ">] >>"; }, false},
      {"Info not a reference", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R /Info << >> >>"; }, false},
      {"Root missing", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 >>"; }, false},
      {"Size equal to highest listed", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 9 /Root 1 0 R >>"; }, false},
      {"Size over limit", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 1000001 /Root 1 0 R >>"; }, false},
      {"Size real", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10.0 /Root 1 0 R >>"; }, false},
      {"comment between trailer and startxref",
       [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R >>\n% note"; }, true},
      {"junk between trailer and startxref", [](PdfFixtureBuilder& b) { b.trailer = "<< /Size 10 /Root 1 0 R >> x"; }, false},
      {"trailer not a dictionary", [](PdfFixtureBuilder& b) { b.trailer = "[1 2]"; }, false},
  };
  // Every row gets a fresh builder, so one row's damage cannot leak into the next.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PdfFixtureBuilder builder = textDocument(3);
    row.change(builder);
    // Comparing against null in both directions catches a reader that is too lax as well as one
    // that is too strict.
    EXPECT_EQ(open(builder.build()) != nullptr, row.opens);
  }
}

// Guards the cross-reference table rules: every entry and subsection is checked, not trusted.
TEST_F(StrictReader, ChecksEveryTableEntry) {
  using Layout = PdfFixtureBuilder::Layout;
  // Formats one classic table entry of exactly 20 bytes: ten digits, a space, five digits, a
  // space, the kind, a space and a line feed. For example, entry(9, 0, 'n') gives "0000000009
  // 00000 n " and the line feed. Rows that test looser spacing build their text by hand.
  const auto entry = [](std::size_t offset, int generation, char kind) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu %05d %c \n", offset, generation, kind);
    return std::string(line);
  };
  // Object 10 is an unused extra number in each table below.
  const auto objects = [&entry](const Layout& layout, std::int64_t from, std::int64_t to) {
    // Covers both ends of the range, so 1 to 9 gives nine entries. Looking up a number the layout
    // lacks throws, so a mistake in a row shows up as an error and not as a bad table that is
    // refused for the wrong reason.
    std::string text;
    for (std::int64_t number = from; number <= to; ++number) text += entry(layout.offsets.at(number), 0, 'n');
    return text;
  };
  // Several refused rows append one bad entry for object 10 to a table that is otherwise complete,
  // which leaves that entry as the only cause of refusal. An in-use entry with offset 0 counts as
  // absent and is accepted, while offset 7 is refused because it lies inside the 8 bytes of the
  // header.
  const struct {
    std::string name;
    // A function and not a fixed string, because the offsets are known only once the objects have
    // been placed.
    std::function<std::string(const Layout&)> table;
    bool opens;
  } cases[] = {
      {"two subsections and comments",
       [&](const Layout& l) { return "xref % table\n0 1\n" + entry(0, 65535, 'f') + "1 9\r\n" + objects(l, 1, 9); }, true},
      {"leading zeros and loose spacing",
       [&](const Layout& l) {
         // Entries here have neither the fixed width nor the trailing space, so a reader that
         // steps through the table 20 bytes at a time would fail on this accepted row.
         std::string text = "xref\n0000 10\n0 65535 f\n";
         for (std::int64_t n = 1; n <= 9; ++n) text += "00" + std::to_string(l.offsets.at(n)) + "   0 n\n";
         return text;
       },
       true},
      {"zero offset in use is ignored",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(0, 0, 'n'); }, true},
      {"object 0 in use",
       [&](const Layout& l) { return "xref\n0 10\n" + entry(9, 0, 'n') + objects(l, 1, 9); }, false},
      {"object listed twice",
       [&](const Layout& l) { return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + "9 1\n" + entry(0, 0, 'f'); }, false},
      {"empty subsection",
       [&](const Layout& l) { return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + "5 0\n"; }, false},
      {"duplicate offsets",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(l.offsets.at(9), 0, 'n'); }, false},
      {"offset below 8",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(7, 0, 'n'); }, false},
      {"offset at the table",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(l.xrefOffset, 0, 'n'); }, false},
      {"free generation over limit",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(0, 65536, 'f'); }, false},
      {"unknown kind",
       [&](const Layout& l) { return "xref\n0 11\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + entry(0, 0, 'x'); }, false},
      {"count past a million",
       [&](const Layout& l) { return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + "999999 2\n"; }, false},
      {"first number over limit",
       [&](const Layout& l) { return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + "1000000 1\n"; }, false},
      {"count at the 64-bit limit",
       [&](const Layout& l) {
         // Adding the first number 10 to this count overflows a signed 64-bit integer. A limit
         // check written as a plain sum could wrap to a negative value and pass, so the reader has
         // to refuse the count without relying on that sum.
         return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9) + "10 9223372036854775807\n";
       },
       false},
      {"short table", [&](const Layout& l) { return "xref\n0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 8); }, false},
      {"no xref keyword", [&](const Layout& l) { return "0 10\n" + entry(0, 65535, 'f') + objects(l, 1, 9); }, false},
      {"every offset shifted by one",
       [&](const Layout& l) {
         std::string text = "xref\n0 10\n" + entry(0, 65535, 'f');
         // Each offset now lands one byte past the first digit of the object number, so what is
         // found there no longer begins with the number that the entry promises.
         for (std::int64_t n = 1; n <= 9; ++n) text += entry(l.offsets.at(n) + 1, 0, 'n');
         return text;
       },
       false},
  };
  // The short table row promises ten entries and supplies nine, for objects 0 to 8, so the trailer
  // keyword stands where the last entry should be.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PdfFixtureBuilder builder = textDocument(3);
    builder.table = row.table;
    // Size 11 makes object 10 a legal number. Without it, rows that list object 10 would be
    // refused for exceeding Size, and the rule they are meant to test would go unchecked.
    builder.trailer = "<< /Size 11 /Root 1 0 R >>";
    EXPECT_EQ(open(builder.build()) != nullptr, row.opens);
  }
}

// Guards object framing: each object is read within its own byte range and must end exactly where
// the next one begins; defects are found when the object is read, not before.
TEST_F(StrictReader, ReadsObjectsWithinTheirRange) {
  // The declared Length must lead exactly to endstream. With "abc" a Length of 3 fits, while 5
  // runs into the keyword and 99 runs past the object. A lone CR after the stream keyword is
  // accepted, but a space there is not.
  const struct {
    std::string name;
    std::string contentObject;  // raw bytes of object 5 (page 1's content)
    // Whether object 5 can be read. Opening must succeed for every row, good or bad.
    bool reads;
  } cases[] = {
      {"plain", "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n", true},
      {"stream CR LF", "5 0 obj\n<< /Length 3 >>\nstream\r\nabc\nendstream\nendobj\n", true},
      {"stream lone CR", "5 0 obj\n<< /Length 3 >>\nstream\rabc\nendstream\nendobj\n", true},
      {"stream then space", "5 0 obj\n<< /Length 3 >>\nstream \nabc\nendstream\nendobj\n", false},
      {"comment after endobj", "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj % ok\n", true},
      {"stray bytes after endobj", "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\njunk\n", false},
      {"Length too long", "5 0 obj\n<< /Length 5 >>\nstream\nabc\nendstream\nendobj\n", false},
      {"Length negative", "5 0 obj\n<< /Length -1 >>\nstream\nabc\nendstream\nendobj\n", false},
      {"Length past the object", "5 0 obj\n<< /Length 99 >>\nstream\nabc\nendstream\nendobj\n", false},
      {"Length missing", "5 0 obj\n<< >>\nstream\nabc\nendstream\nendobj\n", false},
      {"Length indirect", "5 0 obj\n<< /Length 10 0 R >>\nstream\nabc\nendstream\nendobj\n", true},
      {"Length names itself", "5 0 obj\n<< /Length 5 0 R >>\nstream\nabc\nendstream\nendobj\n", false},
      {"Length names a real", "5 0 obj\n<< /Length 11 0 R >>\nstream\nabc\nendstream\nendobj\n", false},
      {"wrong object number", "6 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n", false},
      {"wrong generation", "5 1 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n", false},
      {"no endobj", "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\n", false},
      {"two values", "5 0 obj\n1 2\nendobj\n", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PdfFixtureBuilder builder = textDocument(3);
    // Replaces the whole object, including its number line and endobj, so that a row can damage
    // the framing itself.
    builder.raw(5, row.contentObject);
    // Targets for the indirect Length rows: object 10 is the integer 3, which matches "abc", and
    // object 11 is the real 3.0, which is refused although its value is equal. The row that points
    // to object 5 itself checks that looking up a length cannot recurse forever.
    builder.object(10, "3").object(11, "3.0");
    builder.trailer = "<< /Size 12 /Root 1 0 R >>";
    const auto document = open(builder.build());
    // The remaining steps use the document, so a null must end the test here. The assertion also
    // pins down that opening does not read page content.
    ASSERT_NE(document, nullptr) << "the defect must not be found before the object is read";
    const auto& page = document->pages().at(0);
    if (row.reads) {
      // Asking for the content references already reads the content object, which is why the same
      // call is expected to throw in the refused rows.
      ASSERT_EQ(document->contentReferences(page).size(), 1u);
      EXPECT_EQ(document->decodedStream(Reference{5, 0}, 100), "abc");
    } else {
      EXPECT_THROW(document->contentReferences(page), Failure);
      // A failed read caches nothing and leaves other objects readable.
      EXPECT_THROW(document->object(Reference{5, 0}), Failure);
      // Object 7 is intact, so the failure must stay confined to the object that was damaged.
      EXPECT_NO_THROW(document->object(Reference{7, 0}));
    }
  }
}

// Guards the stream decoder's bounds: exact-size output is accepted, one byte more is refused, and
// anything but plain Flate is refused rather than guessed at.
TEST_F(StrictReader, DecodesStreamsWithinBounds) {
  // A run of 1000 equal bytes compresses to far less than it expands to, so a limit applied to the
  // stored size instead of the decoded size would miss the row that is one byte over.
  const std::string data(1000, 'x');
  const struct {
    std::string name;
    // Raw text for the stream dictionary, so a row can state filters, parameters or external file
    // keys exactly as they would appear in a file.
    std::string entries;
    std::string bytes;
    // Largest number of decoded bytes the caller will take. The truncated row allows 2000 for 1000
    // bytes of data, so its failure can come only from the cut and not from this limit.
    std::size_t maximum;
    // No value means that a Failure is expected. Empty output is refused too, whether the stream
    // is stored empty or inflates to nothing, so a successful decode has at least one byte.
    std::optional<std::string> expected;
  } cases[] = {
      {"flate to exactly the maximum", "/Filter /FlateDecode", deflate(data), 1000, data},
      {"flate one byte over", "/Filter /FlateDecode", deflate(data), 999, std::nullopt},
      {"flate in an array", "/Filter [/FlateDecode]", deflate("abc"), 100, "abc"},
      {"flate to nothing", "/Filter /FlateDecode", deflate(""), 100, std::nullopt},
      {"flate with trailing bytes", "/Filter /FlateDecode", deflate("abc") + "zz", 100, std::nullopt},
      {"truncated flate", "/Filter /FlateDecode", deflate(data).substr(0, 8), 2000, std::nullopt},
      {"not flate at all", "/Filter /FlateDecode", "plain", 100, std::nullopt},
      {"plain longer than maximum", "", "abcd", 3, std::nullopt},
      {"plain at maximum", "", "abc", 3, "abc"},
      {"empty stream", "", "", 3, std::nullopt},
      {"two filters", "/Filter [/FlateDecode /FlateDecode]", deflate(deflate("abc")), 100, std::nullopt},
      {"other filter", "/Filter /LZWDecode", "abc", 100, std::nullopt},
      {"predictor", "/Filter /FlateDecode /DecodeParms << /Predictor 12 >>", deflate("abc"), 100, std::nullopt},
      {"null parameters", "/Filter /FlateDecode /DecodeParms null", deflate("abc"), 100, "abc"},
      {"array of null parameters", "/Filter /FlateDecode /DecodeParms [null]", deflate("abc"), 100, "abc"},
      {"external file", "/F (data.bin)", "abc", 100, std::nullopt},
      {"external filter", "/FFilter /FlateDecode", "abc", 100, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PdfFixtureBuilder builder = textDocument(1);
    // A document of one page ends at object 5, so the stream is added as object 6 and its page
    // stays intact. The stream is then requested directly by its reference.
    builder.stream(6, row.entries, row.bytes);
    const auto document = open(builder.build());
    ASSERT_NE(document, nullptr);
    if (row.expected) {
      EXPECT_EQ(document->decodedStream(Reference{6, 0}, row.maximum), *row.expected);
    } else {
      EXPECT_THROW(document->decodedStream(Reference{6, 0}, row.maximum), Failure);
    }
  }
  PdfFixtureBuilder builder = textDocument(1);
  const auto document = open(builder.build());
  ASSERT_NE(document, nullptr);
  EXPECT_THROW(document->decodedStream(Reference{3, 0}, 100), Failure);  // not a stream
}

// Guards the size bounds of the whole file and of the catalog rules.
TEST_F(StrictReader, RefusesTinyFilesAndFormCatalogs) {
  // Content that is too small gives null and no exception, just like any other file the reader
  // refuses.
  EXPECT_EQ(open("%PDF-1.4\n%%EOF\n\n"), nullptr);  // 16 bytes
  EXPECT_EQ(open(""), nullptr);

  // Each catalog below differs from a valid one in a single respect: a form, a permissions entry,
  // no Type, or a page tree written in place instead of as a reference. These are refused at
  // opening, since the catalog is needed to find the pages.
  PdfFixtureBuilder acroForm = textDocument(1);
  acroForm.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << >> >>");
  EXPECT_EQ(open(acroForm.build()), nullptr);
  PdfFixtureBuilder perms = textDocument(1);
  perms.object(1, "<< /Type /Catalog /Pages 2 0 R /Perms << >> >>");
  EXPECT_EQ(open(perms.build()), nullptr);
  PdfFixtureBuilder untyped = textDocument(1);
  untyped.object(1, "<< /Pages 2 0 R >>");
  EXPECT_EQ(open(untyped.build()), nullptr);
  PdfFixtureBuilder directPages = textDocument(1);
  directPages.object(1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [4 0 R] >> >>");
  EXPECT_EQ(open(directPages.build()), nullptr);

  // A path that cannot be opened is an error of the system and not a verdict on the file, so it
  // throws where an unacceptable file gives null.
  EXPECT_THROW(Document::openOverlaying(scratch_ / "missing.pdf"), std::system_error);
  // Not a regular file: no document, and a FIFO nobody writes to must not block the open.
  EXPECT_EQ(Document::openOverlaying(scratch_.path()), nullptr);
  const auto fifo = scratch_ / "fifo.pdf";
  // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a reader that
  // lost its non-blocking behaviour would hang on the next lines instead of failing an assertion.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Document::openOverlaying(fifo), nullptr);
  EXPECT_EQ(Document::open(fifo), nullptr);
  // A NUL byte does not select the readable file named by the text before it: the path is missing.
  const auto readable = write(textDocument(1).build(), "readable.pdf");
  // Shows that the plain path opens, so the error expected below can come only from what is
  // appended to it.
  ASSERT_NE(Document::openOverlaying(readable), nullptr);
  // The explicit length 7 is needed because a string built from the literal alone would stop at
  // the leading NUL and append nothing. Passed to the system as a C string, the result would
  // shrink back to the readable path, which is the mistake being tested.
  const std::filesystem::path smuggled(readable.native() + std::string("\0/x.pdf", 7));
  // Runs both ways of opening: false goes through openOverlaying and true through open.
  for (const bool fontMaps : {false, true}) {
    try {
      (void)(fontMaps ? Document::open(smuggled) : Document::openOverlaying(smuggled));
      // Reached only if nothing was thrown. The try block replaces a simple throw assertion so
      // that the error code can be checked as well.
      ADD_FAILURE() << "a path with a NUL byte was opened";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), ENOENT);
    }
  }
}

// A source read through the descriptor its caller opened is the file opened, whatever its path
// names by then; the path still names it for the writer, which never writes there.
TEST_F(StrictReader, ReadsAnOpenSourceNotItsPathAgain) {
  const std::string bytes = textDocument(2).build();
  const auto path = write(bytes, "source.pdf");
  // Opened before the rename, so the descriptor keeps referring to the two-page file after its
  // name has been taken over. It is declared before the document and therefore outlives it.
  const base::fs::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  // Puts a one-page file under the same name. Page count and bytes now both differ, so reading
  // through the path again could not go unnoticed.
  std::filesystem::rename(write(textDocument(1).build(), "other.pdf"), path);
  const auto document = Document::openOverlaying(path, file.get());
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->data(), bytes);
  EXPECT_EQ(document->pages().size(), 2u);
  // The source path is given as the destination and must be refused, even though that name now
  // leads to a different file from the one that was read.
  EXPECT_THROW(document->writeAppendingOverlays(std::nullopt, {}, path, {}, {}), Failure);
}

// Guards what the writer relies on after opening: the exact bytes, the table offset and the entries.
TEST_F(StrictReader, KeepsTheSourceAsRead) {
  PdfFixtureBuilder builder = textDocument(3);
  const std::string bytes = builder.build();
  const auto path = write(bytes);
  const auto document = Document::openOverlaying(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->data(), bytes);
  EXPECT_EQ(document->xrefOffset(), static_cast<std::int64_t>(builder.layout().xrefOffset));
  // Objects 1 to 9 are counted; the free entry for object 0 is not.
  EXPECT_EQ(document->entries().size(), 9u);
  // Entries are looked up by object number, so 4 means object 4 and not the fifth entry.
  EXPECT_EQ(document->entries().at(4).offset, static_cast<std::int64_t>(builder.layout().offsets.at(4)));
  // The unchanged fixture trailer has just two keys, Size and Root.
  EXPECT_EQ(document->trailer().size(), 2u);
  ASSERT_EQ(document->pages().size(), 3u);
  // Page objects have even numbers starting at 4, each followed by its content, so the third page
  // is object 8.
  EXPECT_EQ(document->pages()[2].reference, (Reference{8, 0}));
  // The stored path is the canonical one, with symbolic links resolved, so the comparison also
  // holds where the scratch directory is reached through a link.
  EXPECT_EQ(document->sourceURL(), std::filesystem::canonical(path));
}

// Guards interoperability: files from other producers that stay inside the subset open, and files
// from the shared set that use features outside it are refused.
TEST_F(StrictReader, OpensOtherProducersClassicFiles) {
  const auto source = write(textDocument(2).build(), "source.pdf");
  const auto viaQpdf = scratch_ / "qpdf.pdf";
  // The tool must be installed and must succeed. Stopping here keeps a failed conversion from
  // looking like a file that the reader refused.
  ASSERT_EQ(runProgram("qpdf", {source.string(), viaQpdf.string()}).exitStatus, 0);
  EXPECT_NE(Document::openOverlaying(viaQpdf), nullptr);

  const auto viaCairo = scratch_ / "cairo.pdf";
  ASSERT_EQ(runProgram("pdftocairo", {"-pdf", source.string(), viaCairo.string()}).exitStatus, 0);
  EXPECT_NE(Document::openOverlaying(viaCairo), nullptr);

  const auto streams = scratch_ / "streams.pdf";
  // Forces objects into compressed streams, which need a cross-reference stream in place of the
  // classic table, so there is no table for the reader to parse.
  ASSERT_EQ(runProgram("qpdf", {"--object-streams=generate", source.string(), streams.string()}).exitStatus, 0);
  EXPECT_EQ(Document::openOverlaying(streams), nullptr);
  const auto encrypted = scratch_ / "encrypted.pdf";
  // The lone "--" ends the encryption options, and the file names follow it. Encryption adds an
  // Encrypt key to the trailer, one of the keys the reader refuses.
  ASSERT_EQ(runProgram("qpdf", {"--encrypt", "", "owner", "128", "--use-aes=y", "--", source.string(),
                     encrypted.string()})
                .exitStatus,
            0);
  EXPECT_EQ(Document::openOverlaying(encrypted), nullptr);
}

// Runs both ways of opening on every file, so neither can accept something that the other refuses.
// Damaged files must also give null and not an exception. Since a missing file throws, a null
// result means that the file was found and turned down.
TEST_F(StrictReader, RefusesSharedFilesOutsideTheSubset) {
  for (const char* name : {"qpdf/incremental-1.pdf", "qpdf/incremental-2.pdf", "qpdf/hybrid-xref.pdf",
                           "qpdf/c-object-streams.pdf", "qpdf/encrypted-with-images.pdf",
                           "qpdf/append-page-content-damaged.pdf", "qpdf/digitally-signed.pdf",
                           "ocrmypdf/tagged.pdf", "ocrmypdf/invalid.pdf", "ocrmypdf/jbig2.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Document::openOverlaying(zyvocr::testing::testData(name)), nullptr);
    EXPECT_EQ(Document::open(zyvocr::testing::testData(name)), nullptr);
  }
}

}  // namespace
}  // namespace zyvocr
