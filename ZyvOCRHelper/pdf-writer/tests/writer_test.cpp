/*
 * Checks a writer that adds overlays, page content and new ToUnicode maps to a PDF as an
 * incremental update: the source's bytes stay in place and changed objects, a table and a trailer
 * follow them. The tests write small fixtures into a scratch folder, open one as a Document and
 * call one of its two write methods. Outside programs such as qpdf and pdftotext then judge the
 * whole file, while updateObjects reads just the appended objects. Expected object numbers
 * continue from the fixture's highest one, so changing a fixture or the writer's allocation order
 * moves them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "platform/pdfkit/document.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using pdf_writer::testing::deflate;
using pdf_writer::testing::overlayDocument;
using pdf_writer::testing::PdfFixtureBuilder;
using zyvocr::testing::runProgram;
using pdf_writer::testing::textDocument;
using ZyvOCRPdfSyntax::Failure;
using ZyvOCRPdfSyntax::Parser;
using ZyvOCRPdfSyntax::Reference;
using ZyvOCRPdfSyntax::serialize;
using ZyvOCRPdfSyntax::Value;
using Document = ZyvOCRPdfIncrementalDocument;

// The objects of the last update section of a written file, read through its own table.
std::map<std::int64_t, Value> updateObjects(const std::string& file) {
  // The file still holds the source's own startxref, so the search runs from the end to land on
  // the update's. The number behind that word is the byte offset of the table read next.
  const std::size_t startxref = file.rfind("startxref");
  Parser tail(file, startxref);
  tail.expect("startxref");
  Parser table(file, static_cast<std::size_t>(tail.unsignedInteger()));
  table.expect("xref");
  std::map<std::int64_t, Value> objects;
  while (true) {
    // token() consumes what it reads, so the position is put back when the word is not "trailer";
    // it was then the first number of a subsection header.
    const std::size_t before = table.position;
    if (table.token() == "trailer") break;
    table.position = before;
    const std::int64_t number = table.unsignedInteger();
    // The loop expects one entry in a subsection, as in "11 1" followed by a single line of
    // offset, generation and n. With a longer subsection this check fails and the next entry would
    // be taken for a header.
    EXPECT_EQ(table.unsignedInteger(), 1);
    const std::int64_t offset = table.unsignedInteger();
    table.unsignedInteger();
    table.expect("n");
    // The offset is followed to the object itself, whose header must carry the number the table
    // gave, so shifted offsets are caught here.
    Parser object(file, static_cast<std::size_t>(offset));
    EXPECT_EQ(object.unsignedInteger(), number);
    object.unsignedInteger();
    object.expect("obj");
    // For a stream this yields the dictionary alone, such as "<< /Length 8 >>", so the bytes of a
    // stream have to be checked by other means, mostly the extracted text.
    objects[number] = object.value();
  }
  return objects;
}

std::string pageText(const std::filesystem::path& pdf, int page) {
  // Pages count from 1 here, as pdftotext counts them, while the writer's page lists count from 0.
  // The same number is given as first and last page, and "-" sends the text to standard output.
  const auto result = runProgram("pdftotext", {"-q", "-f", std::to_string(page), "-l", std::to_string(page),
                               pdf.string(), "-"});
  EXPECT_EQ(result.exitStatus, 0) << result.stdoutText << result.stderrText;
  return result.stdoutText;
}

using IncrementalWriter = pdf_writer::testing::ScratchPdfTest;

// Guards the main road: an overlay over pages 1 and 3 of a three-page source yields a file that
// starts with the source's bytes, passes qpdf's check, renders, and shows the overlay text on
// exactly those pages, while the strict reader refuses it as an updated file.
TEST_F(IncrementalWriter, OverlaysChosenPagesAsAnIncrementalUpdate) {
  const std::string sourceBytes = textDocument(3).build();
  const auto source = write(sourceBytes, "source.pdf");
  const auto overlay = write(overlayDocument({"Overlay one", "Overlay two", "Overlay three"}), "overlay.pdf");
  const auto output = scratch_ / "output.pdf";
  const auto document = Document::openOverlaying(source);
  ASSERT_NE(document, nullptr);
  int checks = 0;
  // Indexes 2 and 0 are pages 3 and 1, given in descending order so that the object numbers
  // checked below show whether the order matters.
  document->writeAppendingOverlays(overlay, {2, 0}, output, {}, [&checks] { ++checks; });
  // The callback has to run more than four times in this write. The cancellation test needs such
  // repeated calls to stop a write at different stages.
  EXPECT_GT(checks, 4);

  const std::string written = zyvocr::testing::readFile(output);
  // Offsets in the source's table stay valid only while nothing before them moves, so the first
  // sourceBytes.size() bytes must be identical. cmp repeats the comparison on the two files on
  // disk.
  EXPECT_EQ(written.compare(0, sourceBytes.size(), sourceBytes), 0);
  EXPECT_EQ(runProgram("cmp", {"-n", std::to_string(sourceBytes.size()), source.string(), output.string()}).exitStatus, 0);
  EXPECT_EQ(zyvocr::testing::readFile(source), sourceBytes);
  struct stat status {};
  ASSERT_EQ(::stat(output.c_str(), &status), 0);
  // The mode the umask leaves, as for every written PDF.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this expects 0644. A narrower mode, such as the 0600 that temporary files
  // commonly get, would fail.
  EXPECT_EQ(status.st_mode & 0777, 0666u & ~mask);

  const auto check = runProgram("qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  EXPECT_NE(pageText(output, 1).find("Overlay one"), std::string::npos);
  // The page's own words must survive beside the overlay, which is added to the content and does
  // not replace it.
  EXPECT_NE(pageText(output, 1).find("Page 1"), std::string::npos);
  EXPECT_EQ(pageText(output, 2).find("Overlay"), std::string::npos);
  EXPECT_NE(pageText(output, 3).find("Overlay three"), std::string::npos);
  // A low resolution is enough, as only the success of rendering counts. The image of page 3 shows
  // that the run reached the last page.
  EXPECT_EQ(runProgram("pdftoppm", {"-r", "20", "-png", output.string(), (scratch_ / "page").string()}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "page-3.png"));

  // PDFium, the engine the app reads results with, opens it and sees the same pages and texts.
  const auto viaPdfium = platform::pdfkit::Document::open(output);
  ASSERT_EQ(viaPdfium.numberOfPages(), 3);
  // Pages count from 1 here too, and an absent text becomes an empty string. That alone would
  // satisfy the check that page 2 has no overlay, so page 2 is also searched for its own words.
  const auto pdfiumText = [&viaPdfium](std::int64_t page) { return viaPdfium.page(page)->string().value_or(""); };
  EXPECT_NE(pdfiumText(1).find("Overlay one"), std::string::npos) << pdfiumText(1);
  EXPECT_NE(pdfiumText(1).find("Page 1"), std::string::npos) << pdfiumText(1);
  EXPECT_EQ(pdfiumText(2).find("Overlay"), std::string::npos) << pdfiumText(2);
  EXPECT_NE(pdfiumText(2).find("Page 2"), std::string::npos) << pdfiumText(2);
  EXPECT_NE(pdfiumText(3).find("Overlay three"), std::string::npos) << pdfiumText(3);

  EXPECT_EQ(Document::openOverlaying(output), nullptr) << "the update's trailer has Prev";

  // Page 1 is handled first whatever the order given, so its objects take the lower numbers.
  const auto objects = updateObjects(written);
  const auto contents = [&objects](std::int64_t page) {
    return serialize(objects.at(page).dictionary()->at("Contents"));
  };
  // The old stream 5 now stands between two new ones. The fixture ends at object 9, so new numbers
  // start at 10: the font is 10, page 1's form 11 and its wrappers 12 and 13. Page 3 follows with
  // form 14 and wrappers 15 and 16.
  EXPECT_EQ(contents(4), "[12 0 R 5 0 R 13 0 R ]");
  EXPECT_EQ(contents(8), "[15 0 R 9 0 R 16 0 R ]");
  // The overlay page has become a form XObject: BBox repeats the page box, and Resources name the
  // copied font by its number in the output, 10.
  EXPECT_EQ(serialize(objects.at(11)),
            "<< /BBox [0.0 0.0 612.0 792.0 ] /FormType 1 /Length 58 /Resources << /Font << /F1 10 0 R >> >> "
            "/Subtype /Form /Type /XObject >>");
  // The page keeps its Font entry, and the form is added beside it under a new XObject entry.
  EXPECT_EQ(serialize(objects.at(4).dictionary()->at("Resources")),
            "<< /Font << /F1 3 0 R >> /XObject << /ZyvOCRTextOverlay 11 0 R >> >>");
  EXPECT_EQ(objects.count(17), 0u) << "the shared overlay font is copied once, as 10";
  // Seven new objects, 10 to 16, and the two rewritten pages, 4 and 8, make nine. Page 2 and the
  // Pages node are not written again.
  EXPECT_EQ(objects.size(), 9u);
}

// Guards the byte layout of the update: one line feed after the source, objects in ascending
// number, one-entry subsections of 20-byte lines, and the new trailer pointing back.
TEST_F(IncrementalWriter, WritesTheExactUpdateLayout) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "<< /Type /Pages /Kids [3 0 R] >>");
  builder.object(3, "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /Font << /A 20 0 R >> >> >>");
  builder.object(20, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [21 0 R] "
                     "/ToUnicode 24 0 R >>");
  builder.object(21, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor 22 0 R >>");
  builder.object(22, "<< /Type /FontDescriptor /FontName /F /FontFile2 23 0 R >>");
  builder.stream(23, "", "program");
  // The map is written raw so that its dictionary can hold what the rewrite must deal with: a
  // Length stored in object 25, a filter, a null DecodeParms and the extra key CMapName. In the
  // expected object the filter and DecodeParms are gone, CMapName stays and Length is direct.
  builder.raw(24, "24 0 obj\n<< /Filter /FlateDecode /Length 25 0 R /DecodeParms null /CMapName /X >>\nstream\n" +
                      deflate("old map") + "\nendstream\nendobj\n");
  // Holds the compressed length of the old map. The object stays in the file, but the new object
  // 24 no longer refers to it.
  builder.object(25, std::to_string(deflate("old map").size()));
  builder.trailer = "<< /Size 26 /Root 1 0 R /ID [<AA> <BB>] >>";
  // The source already ends in a line feed, and the expected bytes still have one more, so the
  // separator is added even then.
  builder.tail = "\n%%EOF\n";
  const std::string sourceBytes = builder.build();
  const auto source = write(sourceBytes, "fonts.pdf");
  const auto document = Document::open(source);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->fontMaps().size(), 1u);
  // The text arrives decompressed, which also shows that the indirect Length and the filter were
  // followed when the file was opened.
  EXPECT_EQ(document->fontMaps()[0].unicodeMap, "old map");

  const auto output = scratch_ / "repaired.pdf";
  // The key is the object number of the map, 24, and not that of the font, 20.
  document->writeReplacingUnicodeMaps({{24, "new map"}}, output, std::nullopt, {}, {});
  // One past the source's size, for the line feed in between.
  const std::size_t objectAt = sourceBytes.size() + 1;
  const std::string object = "24 0 obj\n<< /CMapName /X /Length 7 >>\nstream\nnew map\nendstream\nendobj\n";
  char entry[32];
  // Ten digits, a space, five digits, a space, n, a space and a line feed make the 20 bytes PDF
  // requires of a table entry.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectAt);
  // Size stays 26 because object 24 is rewritten under its own number, ID and Root are carried
  // over, and Prev holds the offset of the source's table. startxref names the byte right after
  // the object, where the new table begins.
  const std::string expected = sourceBytes + "\n" + object + "xref\n24 1\n" + entry +
                               "trailer\n<< /ID [<AA> <BB> ] /Prev " + std::to_string(document->xrefOffset()) +
                               " /Root 1 0 R /Size 26 >>\nstartxref\n" + std::to_string(objectAt + object.size()) +
                               "\n%%EOF\n";
  EXPECT_EQ(zyvocr::testing::readFile(output), expected);
  const auto check = runProgram("qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
}

// Guards every refusal before the output exists: the writer's rules fail with nothing created.
TEST_F(IncrementalWriter, RefusesBadRequestsWithoutCreatingAFile) {
  const auto source = write(textDocument(3).build(), "source.pdf");
  const auto overlay = write(overlayDocument({"a", "b", "c"}), "overlay.pdf");
  const auto twoPages = write(overlayDocument({"a", "b"}), "two.pdf");
  const auto wider = write(overlayDocument({"a", "b", "c"}, 612.002), "wider.pdf");
  // This file and the next two serve as overlays, not as sources. Each redefines object 4, the
  // fixture's first page, and here even an empty Annots array must lead to refusal.
  const auto annotated = [&] {
    PdfFixtureBuilder builder = textDocument(3);
    builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 5 0 R "
                      "/Annots [] >>");
    return write(builder.build(), "annotated.pdf");
  }();
  const auto grouped = [&] {
    PdfFixtureBuilder builder = textDocument(3);
    builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 5 0 R "
                      "/Group << /S /Transparency >> >>");
    return write(builder.build(), "grouped.pdf");
  }();
  // An overlay page without Contents counts as an error and is not treated as an overlay that
  // draws nothing.
  const auto noContent = [&] {
    PdfFixtureBuilder builder = textDocument(3);
    builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>");
    return write(builder.build(), "empty.pdf");
  }();
  const auto output = scratch_ / "output.pdf";
  using Replacements = std::map<std::size_t, std::string>;
  // Pages and replacement keys are indexes from 0, so 3 is one past the end of the three-page
  // source. A request with neither pages nor replacements is an error as well, even when an
  // overlay is given.
  const struct {
    std::string name;
    std::optional<std::filesystem::path> overlay;
    std::vector<std::size_t> pages;
    Replacements replacements;
  } cases[] = {
      {"nothing to do", overlay, {}, {}},
      {"repeated page", overlay, {0, 0}, {}},
      {"page out of range", overlay, {3}, {}},
      {"pages without an overlay", std::nullopt, {0}, {}},
      {"page count differs", twoPages, {0}, {}},
      {"box differs by 0.002", wider, {0}, {}},
      {"overlay page with Annots", annotated, {0}, {}},
      {"overlay page with Group", grouped, {0}, {}},
      {"overlay page without content", noContent, {0}, {}},
      {"empty replacement", std::nullopt, {}, Replacements{{0, ""}}},
      {"replacement of 4097 bytes", std::nullopt, {}, Replacements{{0, std::string(4097, ' ')}}},
      {"replacement out of range", std::nullopt, {}, Replacements{{3, "q Q"}}},
      {"overlay not a PDF", write("not a pdf at all", "junk.pdf"), {0}, {}},
  };
  // One document serves the whole table, so a refused request must leave it usable for the next
  // row.
  const auto document = Document::openOverlaying(source);
  ASSERT_NE(document, nullptr);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW(document->writeAppendingOverlays(row.overlay, row.pages, output, row.replacements, {}), Failure);
    // The next row depends on this too: an existing output raises std::system_error, not the
    // Failure expected there.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  EXPECT_THROW(document->writeReplacingUnicodeMaps({}, output, std::nullopt, {}, {}), Failure);
  // Object 5 is the first page's content stream and not a font's map, so it cannot be replaced
  // through this method.
  EXPECT_THROW(document->writeReplacingUnicodeMaps({{5, "x"}}, output, std::nullopt, {}, {}), Failure);
  EXPECT_FALSE(std::filesystem::exists(output));

  // The source through a symbolic link is still the source.
  const auto link = scratch_ / "link.pdf";
  std::filesystem::create_symlink(source, link);
  // The error type tells two cases apart: a path that leads to the source breaks a rule of the
  // writer and gives Failure, while the unrelated existing file below gives std::system_error.
  EXPECT_THROW(document->writeAppendingOverlays(overlay, {0}, link, {}, {}), Failure);
  // An existing file is never replaced or touched.
  zyvocr::testing::writeFile(output, "keep me");
  EXPECT_THROW(document->writeAppendingOverlays(overlay, {0}, output, {}, {}), std::system_error);
  EXPECT_EQ(zyvocr::testing::readFile(output), "keep me");
  // The cases that follow need an absent output, since they check that nothing was created under
  // that name.
  std::filesystem::remove(output);
  EXPECT_THROW(document->writeAppendingOverlays(overlay, {0}, scratch_ / "no-folder" / "out.pdf", {}, {}),
               std::system_error);

  // Paths the file system would read otherwise: a NUL byte names neither the file before it (no
  // "output.pdf" appears, the overlay is not read) nor the source; a FIFO is no overlay and is
  // never written as the output.
  const auto nul = [](const std::filesystem::path& path) {
    // The length 4 is passed because a plain C string would end at the leading NUL and nothing
    // would be appended.
    return std::filesystem::path(path.native() + std::string("\0zzz", 4));
  };
  const auto fifo = scratch_ / "fifo.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Runs one write and tells its ends apart: the error number of a std::system_error, -1 for a
  // Failure, 0 for a write that went through. Page index 0 is valid, so the paths alone decide the
  // result.
  const auto errnoOf = [&](const std::optional<std::filesystem::path>& from, const std::filesystem::path& to) {
    try {
      document->writeAppendingOverlays(from, {0}, to, {}, {});
    } catch (const std::system_error& error) {
      return error.code().value();
    } catch (const Failure&) {
      return -1;
    }
    return 0;
  };
  EXPECT_EQ(errnoOf(overlay, nul(output)), ENOENT);
  EXPECT_EQ(errnoOf(overlay, nul(source)), ENOENT);
  EXPECT_EQ(errnoOf(nul(overlay), output), ENOENT);
  // An ordinary open of a FIFO for reading waits until some process writes to it, so the refusal
  // must come without such a wait or the test would hang.
  EXPECT_EQ(errnoOf(fifo, output), -1);
  EXPECT_EQ(errnoOf(overlay, fifo), EEXIST);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  // The fixture builds the same bytes again, so a fresh build serves as the reference that none of
  // the attempts above changed the source.
  EXPECT_EQ(zyvocr::testing::readFile(source), textDocument(3).build());
}

// Guards clean-up: a cancellation after the file was created removes it.
TEST_F(IncrementalWriter, CancellationRemovesThePartialFile) {
  const auto source = write(textDocument(3).build(), "source.pdf");
  const auto overlay = write(overlayDocument({"a", "b", "c"}), "overlay.pdf");
  const auto output = scratch_ / "output.pdf";
  const auto document = Document::openOverlaying(source);
  ASSERT_NE(document, nullptr);
  // The type derives from nothing, so a handler for std::exception would not see it; the clean-up
  // has to work for whatever the callback throws.
  struct Cancelled {};
  // The write is stopped at its first call, then at its second, and so on, which interrupts it at
  // ever later stages. A run that finishes before call number cancelAt ends the loop, and 11 is
  // the last call tried.
  for (int cancelAt = 1; cancelAt < 12; ++cancelAt) {
    SCOPED_TRACE(cancelAt);
    int calls = 0;
    bool cancelled = false;
    try {
      document->writeAppendingOverlays(overlay, {0, 2}, output, {}, [&] {
        if (++calls == cancelAt) throw Cancelled{};
      });
    } catch (const Cancelled&) {
      cancelled = true;
    }
    if (!cancelled) break;
    // A file left behind would also make the next round fail with std::system_error in place of
    // Cancelled.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// Guards the overlay's placement rules: a free resource name, its own direct resources for a page
// that inherits them, a content replacement between the wrappers, and the box tolerance.
TEST_F(IncrementalWriter, PlacesTheOverlayWithoutDisturbingOtherPages) {
  PdfFixtureBuilder builder = textDocument(3);
  // Page 1, object 4, is redefined without Resources and inherits them from this node through
  // object 10. Page 2 has its own, so both ways of finding resources are covered.
  builder.object(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 /Resources 10 0 R >>");
  builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
  // Contents lists stream 7 twice and XObject is a reference. The expected page has neither: the
  // replacement stands in for the whole array, and the XObject entries are copied into a direct
  // dictionary.
  builder.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                    "/XObject 11 0 R >> /Contents [7 0 R 7 0 R] >>");
  builder.object(10, "<< /Font << /F1 3 0 R >> >>");
  // The plain name and the one ending in 1 are both taken, so the overlay on page 2 has to become
  // ZyvOCRTextOverlay2.
  builder.object(11, "<< /ZyvOCRTextOverlay 12 0 R /ZyvOCRTextOverlay1 12 0 R >>");
  builder.stream(12, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >>", "");
  const std::string sourceBytes = builder.build();
  const auto source = write(sourceBytes, "source.pdf");
  // The width is 0.0004 away from the page's 612 and is accepted, while the refusal test rejects a
  // difference of 0.002, so the tolerance lies between the two.
  const auto overlay = write(overlayDocument({"one", "two", "three"}, 612.0004), "overlay.pdf");
  const auto output = scratch_ / "output.pdf";
  const auto document = Document::openOverlaying(source);
  ASSERT_NE(document, nullptr);
  // Page 1 gets an overlay only, page 2 an overlay and new content, page 3 new content only.
  document->writeAppendingOverlays(overlay, {0, 1}, output, {{1, "0 0 1 rg"}, {2, "1 0 0 rg"}}, {});

  const auto objects = updateObjects(zyvocr::testing::readFile(output));
  // Page 3 only gets its content replaced; pages 1 and 2 are overlaid, page 2 with its new content.
  EXPECT_EQ(serialize(objects.at(8)), serialize(Value::makeDictionary([&] {
              auto page = document->pages()[2].properties;
              page["Contents"] = Value::makeReference({13, 0});
              return page;
            }())));
  // "1 0 0 rg" has 8 bytes and is stored without a filter.
  EXPECT_EQ(serialize(objects.at(13)), "<< /Length 8 >>");
  const auto first = *objects.at(4).dictionary();
  // The inherited Font entry is copied into the page and the form is added there. Adding it to
  // object 10 would change the resources of any other page that inherits them.
  EXPECT_EQ(serialize(first.at("Resources")), "<< /Font << /F1 3 0 R >> /XObject << /ZyvOCRTextOverlay 15 0 R >> >>");
  const auto second = *objects.at(6).dictionary();
  EXPECT_EQ(serialize(second.at("Resources")),
            "<< /Font << /F1 3 0 R >> /XObject << /ZyvOCRTextOverlay 12 0 R /ZyvOCRTextOverlay1 12 0 R "
            "/ZyvOCRTextOverlay2 18 0 R >> >>");
  // Page 2 gets form 18, then wrappers 19 and 20, then its new content 21, so the middle entry has
  // the highest number.
  EXPECT_EQ(serialize(second.at("Contents")), "[19 0 R 21 0 R 20 0 R ]");
  EXPECT_EQ(objects.count(2), 0u) << "the inherited resources stay as they were";
  EXPECT_EQ(objects.count(10), 0u);
  EXPECT_EQ(objects.count(11), 0u);
  const auto check = runProgram("qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  EXPECT_NE(pageText(output, 2).find("two"), std::string::npos);
}

// Guards interoperability with a real OCR producer: tesseract's text-only PDF, made from page
// images of the source's size (tests/data/README.md says how), is drawn over pages 1 and 3.
TEST_F(IncrementalWriter, ImportsTesseractTextOnlyOverlay) {
  const auto source = write(textDocument(3).build(), "source.pdf");
  const auto overlay = zyvocr::testing::testData("review/ocr/tesseract-text-only-overlay.pdf");
  const auto document = Document::openOverlaying(source);
  ASSERT_NE(document, nullptr);
  const auto output = scratch_ / "output.pdf";
  document->writeAppendingOverlays(overlay, {0, 2}, output, {}, {});
  const auto check = runProgram("qpdf", {"--check", output.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  EXPECT_EQ(runProgram("pdftoppm", {"-r", "20", "-png", output.string(), (scratch_ / "out").string()}).exitStatus, 0);
  // Overlay pages are matched by page index and not by place in the list: index 2 is second in the
  // list but takes the overlay's third page, hence "Scanned words 3" below.
  EXPECT_NE(pageText(output, 1).find("Scanned words 1"), std::string::npos);
  EXPECT_EQ(pageText(output, 2).find("Scanned"), std::string::npos);
  EXPECT_NE(pageText(output, 3).find("Scanned words 3"), std::string::npos);
  EXPECT_NE(pageText(output, 3).find("Page 3"), std::string::npos);
}

}  // namespace
}  // namespace zyvocr
