/*
 * Opens small PDFs through EditableDocument, edits them, and checks the boxes, rotation, pages and
 * annotations that come back. Most inputs are built as text by makePdf, and a few tests then patch
 * that text to get structures the builder cannot express. The patches and the references written
 * into the fixtures rest on the builder's wording and numbering: object 2 is the page tree's root,
 * 4 the first page, and extra objects of a one-page file start at 6. Tests of written output
 * reopen the bytes with EditableDocument or plain QPDF, so they see what reached the file and not
 * what the edited document holds in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "platform/pdfkit/pdfkit.h"
#include "platform/pdfkit/testing/object_checks.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::pdfkit {
namespace {

using imageio::AffineTransform;
using testing::FixturePage;
using testing::firstExtraObject;
using testing::makePdf;
using testing::expectNumbers;
using testing::expectRect;
using testing::numbersOf;
using testing::pageWithAnnotations;

// One file carries three cases: a page with a media box alone, one with the other four boxes as
// well, and one whose media box stands only on the page tree's root.
TEST(EditableDocument, BoxesFallBackInheritAndStayInsideTheMediaBox) {
  FixturePage onlyMedia;
  FixturePage allBoxes;
  // The bleed box reaches past the 612 × 792 media box and the art box has two numbers instead of
  // four, so one tests the cut and the other the fallback for a malformed box.
  allBoxes.entries = "/CropBox [10 20 600 700] /BleedBox [0 0 900 900] /TrimBox [30 40 300 400] /ArtBox [1 2]";
  FixturePage inherited;
  inherited.mediaBoxOnPageTree = true;
  inherited.mediaBox[2] = 500;
  inherited.mediaBox[3] = 600;
  const auto doc = EditableDocument::openData(makePdf({onlyMedia, allBoxes, inherited}), "boxes");
  ASSERT_EQ(doc.numberOfPages(), 3);
  // Pages count from 0, so 3 is the first index past the end. An index out of range gives an empty
  // result and does not throw.
  EXPECT_FALSE(doc.page(3));
  EXPECT_FALSE(doc.page(-1));
  for (PageBox which : allPageBoxes) expectRect(doc.page(0)->box(which), {0, 0, 612, 792});
  const auto page = *doc.page(1);
  // Boxes are written as two corners but read as origin and size: 600 - 10 = 590 wide and 700 - 20
  // = 680 high.
  expectRect(page.box(PageBox::crop), {10, 20, 590, 680});
  expectRect(page.box(PageBox::bleed), {0, 0, 612, 792});  // cut to the media box
  expectRect(page.box(PageBox::trim), {30, 40, 270, 360});
  expectRect(page.box(PageBox::art), {10, 20, 590, 680});  // malformed: the crop box
  // The page has neither a trim nor a crop box, so the answer falls all the way back to the media
  // box, which itself comes from the root.
  expectRect(doc.page(2)->box(PageBox::trim), {0, 0, 500, 600});
}

TEST(EditableDocument, RotationIsInheritedInQuarterTurns) {
  FixturePage p;
  // Angles are brought into 0 to 270 and cut down to a whole quarter turn: -90 becomes 270, 450
  // becomes 90, 135 drops to 90 and 45 to 0.
  for (auto [written, expected] : {std::pair{0, 0}, {90, 90}, {-90, 270}, {450, 90}, {135, 90}, {45, 0}}) {
    p.rotate = written;
    const auto doc = EditableDocument::openData(makePdf({p}), "rotation");
    EXPECT_EQ(doc.page(0)->rotationAngle(), expected) << written;
  }
  FixturePage plain;
  std::string bytes = makePdf({plain});
  // The catalog reads "/Type /Catalog /Pages", so the first match is the root of the page tree.
  // The page has no /Rotate of its own, because makePdf leaves out a zero, and 270 can only come
  // from the root.
  bytes.replace(bytes.find("/Type /Pages"), 12, "/Type /Pages /Rotate 270");
  EXPECT_EQ(EditableDocument::openData(bytes, "inherited").page(0)->rotationAngle(), 270);
}

// A search for an inherited value climbs from the page to object 2 and from there to object 2
// again, so it must notice the loop to end at all.
TEST(EditableDocument, AParentLoopDoesNotHoldTheBoxReader) {
  // The page tree's root names itself as its parent and has no media box.
  FixturePage p;
  // Puts the box on the root alone, so that removing that one text below leaves the page with no
  // media box anywhere.
  p.mediaBoxOnPageTree = true;
  std::string bytes = makePdf({p});
  const auto at = bytes.find("/Type /Pages");
  bytes.replace(at, 12, "/Type /Pages /Parent 2 0 R");
  bytes.replace(bytes.find("/MediaBox [0 0 612 792]"), 23, "");
  const auto doc = EditableDocument::openData(bytes, "loop");
  ASSERT_TRUE(doc.page(0));
  // With no box found the page is US Letter, and with no /Rotate found it is upright.
  expectRect(doc.page(0)->box(PageBox::media), {0, 0, 612, 792});
  EXPECT_EQ(doc.page(0)->rotationAngle(), 0);
}

// GoogleTest builds a new fixture object for each test, so each one gets a ScratchDir of its own.
class EditableDocumentFiles : public ::testing::Test {
 protected:
  zyvocr::testing::ScratchDir dir_;
};

TEST_F(EditableDocumentFiles, EditsAreWrittenKeepingObjectStreamsAndEncryption) {
  FixturePage other;
  other.mediaBox[2] = 300;
  other.mediaBox[3] = 400;
  const auto donor = EditableDocument::openData(makePdf({other}), "donor");

  for (const char* name : {"qpdf/c-object-streams.pdf", "qpdf/encrypted-with-images.pdf"}) {
    SCOPED_TRACE(name);
    auto doc = EditableDocument::open(zyvocr::testing::testData(name));
    // One page is removed and one inserted at the same index, so the count must come out as it
    // was.
    const auto before = doc.numberOfPages();
    doc.removePage(1);
    // The returned page stands for the copy inside doc: the box and angle set on it below must
    // show up in the written file, while the donor is left as it is.
    auto inserted = doc.insertPage(*donor.page(0), 1);
    inserted.setBox(PageBox::crop, {10, 10, 100, 200});
    inserted.setRotationAngle(-90);
    const auto out = dir_.path() / "out.pdf";
    doc.write(out);

    // Read with plain QPDF, so that the structure of the file is judged without the class under
    // test. Both rounds write to the same path, so these checks must finish before the next round.
    QPDF written;
    written.processFile(out.c_str());
    EXPECT_EQ(written.getAllPages().size(), static_cast<std::size_t>(before));
    EXPECT_FALSE(written.isLinearized());
    if (std::string(name).find("encrypted") != std::string::npos) {
      EXPECT_TRUE(written.isEncrypted());
    } else {
      // A stream's dictionary is stored uncompressed even when its data is not, so the type name
      // of an object stream can be found in the raw bytes.
      EXPECT_NE(zyvocr::testing::readFile(out).find("/ObjStm"), std::string::npos);
    }
    const auto reread = EditableDocument::open(out);
    expectRect(reread.page(1)->box(PageBox::media), {0, 0, 300, 400});
    expectRect(reread.page(1)->box(PageBox::crop), {10, 10, 100, 200});
    // The -90 set above reads back as 270.
    EXPECT_EQ(reread.page(1)->rotationAngle(), 270);
  }
  // The target has one page, so index 5 lies beyond the end; insertion reports that by throwing,
  // unlike page(), which returns nothing.
  EXPECT_THROW(EditableDocument::openData(makePdf({other}), "x").insertPage(*donor.page(0), 5), std::out_of_range);
}

// A page taking another's content shows the other's five boxes, and writes only those it would
// not show without them: an old box of its own goes, an inherited crop box is overruled.
TEST(EditableDocument, ReplacedContentShowsTheDonorsBoxesWritingOnlyThoseNeeded) {
  FixturePage boxed;
  boxed.entries = "/CropBox [10 10 300 300] /TrimBox [20 20 200 200]";
  FixturePage framed;
  framed.entries = "/CropBox [10 20 500 600] /ArtBox [20 30 400 500]";
  // `written` lists the box keys the target page's own dictionary must hold after the replacement;
  // a key not listed must be absent.
  const struct {
    const char* name;
    FixturePage target;
    bool inheritedCrop;
    FixturePage donor;
    std::vector<const char*> written;
  } cases[] = {
      {"own boxes dropped", boxed, false, FixturePage{}, {}},
      {"donor's boxes", FixturePage{}, false, framed, {"/CropBox", "/ArtBox"}},
      {"inherited crop overruled", FixturePage{}, true, FixturePage{}, {"/CropBox"}},
  };
  for (const auto& test : cases) {
    auto doc = EditableDocument::openData(makePdf({test.target}), "target");
    if (test.inheritedCrop) {
      // makePdf has no field for a crop box on the root, so it is added to the open document.
      // Without a /CropBox of its own the target would show this one, while the donor shows its
      // full media box.
      doc.page(0)->dictionary().getKey("/Parent").replaceKey("/CropBox",
                                                              QPDFObjectHandle::parse("[50 50 100 100]"));
    }
    const auto donor = EditableDocument::openData(makePdf({test.donor}), "donor");
    auto page = *doc.page(0);
    page.replaceContent(*donor.page(0));
    for (PageBox which : allPageBoxes) {
      // Compares the boxes as shown, after fallback and inheritance. The check of keys that
      // follows is needed too, since writing all the boxes out would also pass here.
      EXPECT_EQ(page.box(which), donor.page(0)->box(which)) << test.name << " " << static_cast<int>(which);
    }
    for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"}) {
      const bool expected = std::find_if(test.written.begin(), test.written.end(), [&](const char* written) {
                              return std::string_view(written) == key;
                            }) != test.written.end();
      // hasKey looks at the page's own dictionary only, so the crop box on the root does not count
      // as written.
      EXPECT_EQ(page.dictionary().hasKey(key), expected) << test.name << " " << key;
    }
  }
}

// Replaced content is read from its documents when the edited one is written: they stay open
// until then even when their owners let them go and their files are gone.
TEST_F(EditableDocumentFiles, ReplacedContentIsReadWhenTheDocumentIsWritten) {
  auto doc = EditableDocument::openData(makePdf({FixturePage{}, FixturePage{}, FixturePage{}}), "target");
  for (std::int64_t i = 0; i < 3; ++i) {
    FixturePage page;
    page.content = "BT /F1 12 Tf 72 700 Td (Replacement " + std::to_string(i) + ") Tj ET\n";
    const auto path = dir_.path() / ("donor-" + std::to_string(i) + ".pdf");
    zyvocr::testing::writeFile(path, makePdf({page}));
    // The donor goes out of scope at the end of each round, and its file is removed while still
    // open, so nothing but the edited document can keep its content readable until write().
    const auto donor = EditableDocument::open(path);
    std::filesystem::remove(path);
    doc.page(i)->replaceContent(*donor.page(0));
  }
  const auto out = dir_.path() / "out.pdf";
  doc.write(out);

  QPDF written;
  written.processFile(out.c_str());
  const auto pages = written.getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i];
    // Gives the data with the stream's filters undone, so the text is found even if the writer
    // compressed it.
    const auto data = page.getKey("/Contents").getStreamData();
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // The number in the text ties each page to its donor; content that came from the wrong donor
    // would fail here.
    EXPECT_NE(content.find("(Replacement " + std::to_string(i) + ")"), std::string::npos) << content;
  }
}

// A reader opened at the pages another reader found reads the same pages, boxes inherited from the
// page tree too, without reading the tree; after a page edit it reads the tree. A tree its reader
// mends gives no such pages.
TEST_F(EditableDocumentFiles, AReaderOpenedAtFoundPagesReadsTheSamePages) {
  FixturePage own;
  own.mediaBox[2] = 300;
  FixturePage inherited;
  inherited.mediaBoxOnPageTree = true;
  inherited.mediaBox[2] = 500;
  const auto path = dir_.path() / "pages.pdf";
  zyvocr::testing::writeFile(path, makePdf({own, inherited, own}));
  const auto full = EditableDocument::open(path);
  ASSERT_TRUE(full.pageObjects());
  auto reader = EditableDocument::openAtPages(path, full.pageObjects());
  ASSERT_EQ(reader.numberOfPages(), 3);
  EXPECT_FALSE(reader.page(3));
  // Page 1 is the telling one: its box stands only on the root, so a reader that starts from the
  // listed pages must still follow /Parent.
  for (int i = 0; i < 3; ++i) expectRect(reader.page(i)->box(PageBox::media), full.page(i)->box(PageBox::media));
  EXPECT_EQ(*reader.pageObjects(), *full.pageObjects());
  const auto pdfium = Document::open(path, reader.sharedReader(), reader.pageObjects());
  // Document counts pages from 1, unlike EditableDocument: page 2 is the inheriting page, 500
  // wide, between two pages 300 wide.
  EXPECT_EQ(pdfium.page(2)->mediaBox().width, 500);

  reader.removePage(0);
  ASSERT_EQ(reader.numberOfPages(), 2);
  // The inheriting page has moved from index 1 to 0 and must still find its box on the root.
  expectRect(reader.page(0)->box(PageBox::media), {0, 0, 500, 792});

  std::string twice = makePdf({own, own});
  // Both texts are 18 bytes long, so no other byte of the file moves. The root now names object 4
  // twice and object 6 not at all.
  twice.replace(twice.find("/Kids [4 0 R 6 0 R"), 18, "/Kids [4 0 R 4 0 R");
  // Overwrites the file that full and reader were opened on, so neither should be read from after
  // this point.
  zyvocr::testing::writeFile(path, twice);
  const auto mended = EditableDocument::open(path);
  EXPECT_EQ(mended.numberOfPages(), 2);
  EXPECT_FALSE(mended.pageObjects());
}

// qpdf lists pages by recursion: a tree a thousand levels deep reads, one level more is an invalid
// file before the listing starts.
TEST(EditableDocument, PageTreesDeeperThanTheBoundAreInvalid) {
  EXPECT_EQ(EditableDocument::openData(zyvocr::testing::deepPageTree(1000).build(), "deep").numberOfPages(), 1);
  try {
    EditableDocument::openData(zyvocr::testing::deepPageTree(1001).build(), "too deep");
    ADD_FAILURE() << "opened";
  } catch (const OpenError& e) {
    EXPECT_EQ(e.kind(), OpenError::Kind::invalidFormat);
    // The bound is part of the message, so changing it means changing this text and both depths
    // above.
    EXPECT_STREQ(e.what(), "The PDF's page tree is deeper than 1000 levels.");
  }
}

TEST_F(EditableDocumentFiles, OpenFailuresCarryTheirKind) {
  zyvocr::testing::writeFile(dir_.path() / "text.pdf", "not a PDF at all\n");
  // A directory exists but is no PDF, so it counts as an invalid format and not as a missing file.
  for (const auto& [path, kind] : {std::pair{dir_.path() / "text.pdf", OpenError::Kind::invalidFormat},
                                   {dir_.path() / "missing.pdf", OpenError::Kind::fileNotFound},
                                   {dir_.path(), OpenError::Kind::invalidFormat}}) {
    try {
      EditableDocument::open(path);
      ADD_FAILURE() << path;
    } catch (const OpenError& e) {
      EXPECT_EQ(e.kind(), kind) << path;
    }
  }
}

TEST(EditableDocumentAnnotations, AreListedWithSubtypeDestinationAndAction) {
  // The last object is a bare number in /Annots. The widget's /Dest is null, which in PDF means
  // the same as having no such entry.
  const auto doc = EditableDocument::openData(
      pageWithAnnotations({"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
                           "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [4 0 R /Fit] >> >>",
                           "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://x.org) >> >>",
                           "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Dest null >>", "42"}),
      "annotations");
  const auto annotations = doc.page(0)->annotations();
  ASSERT_EQ(annotations.size(), 4u);  // the number is no annotation
  EXPECT_TRUE(annotations[0].hasDestination);
  EXPECT_FALSE(annotations[0].hasGoToAction());
  EXPECT_TRUE(annotations[1].hasGoToAction());
  EXPECT_FALSE(annotations[1].hasDestination);
  EXPECT_EQ(annotations[2].actionType, "URI");
  EXPECT_FALSE(annotations[2].hasGoToAction());
  EXPECT_EQ(annotations[3].subtype, "Widget");
  EXPECT_FALSE(annotations[3].hasDestination);
  EXPECT_EQ(doc.page(0)->annotationCount(), 4u);
}

TEST(EditableDocumentAnnotations, CopiesMoveTheirGeometryAndPointAtTheNewPage) {
  const auto source = EditableDocument::openData(
      pageWithAnnotations({
          "<< /Type /Annot /Subtype /Highlight /Rect [10 20 110 40] /QuadPoints [10 40 110 40 10 20 110 20] "
          "/P 4 0 R /Contents (marked) >>",
          "<< /Type /Annot /Subtype /Line /Rect [0 0 50 50] /L [5 5 45 45] /P 4 0 R >>",
          "<< /Type /Annot /Subtype /Ink /Rect [0 0 50 50] /InkList [[1 2 3 4] [5 6]] >>",
          "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /L [1 2 3 4] /QuadPoints [1 2 3] >>",
      }),
      "source");
  auto target = EditableDocument::openData(makePdf({FixturePage{}}), "target");
  auto page = *target.page(0);
  // A quarter turn clockwise of a 612 × 792 page: (x, y) → (y, 612 - x).
  const AffineTransform turn{0, -1, 1, 0, 0, 612};
  for (const PdfAnnotation& annotation : source.page(0)->annotations()) page.addAnnotationCopy(annotation, turn);
  // A default-constructed annotation refers to no object, so there is nothing to copy.
  EXPECT_THROW(page.addAnnotationCopy(PdfAnnotation{}, turn), std::runtime_error);

  const auto reread = EditableDocument::openData(target.data(), "written");
  QPDFObjectHandle annots = reread.page(0)->dictionary().getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 4);
  QPDFObjectHandle highlight = annots.getArrayItem(0);
  // The corners (10, 20) and (110, 40) turn into (20, 602) and (40, 502); the rectangle is written
  // with its lower values first.
  expectNumbers(numbersOf(highlight.getKey("/Rect")), {20, 502, 40, 602});
  // Points keep their order here, unlike the corners of /Rect: the first, (10, 40), becomes (40,
  // 602).
  expectNumbers(numbersOf(highlight.getKey("/QuadPoints")), {40, 602, 40, 502, 20, 602, 20, 502});
  EXPECT_EQ(highlight.getKey("/Contents").getUTF8Value(), "marked");
  // /P named the source's page and must now name the page that received the copy.
  EXPECT_EQ(highlight.getKey("/P").getObjGen(), reread.page(0)->dictionary().getObjGen());
  expectNumbers(numbersOf(annots.getArrayItem(1).getKey("/L")), {5, 607, 45, 567});
  QPDFObjectHandle ink = annots.getArrayItem(2).getKey("/InkList");
  ASSERT_EQ(ink.getArrayNItems(), 2);
  expectNumbers(numbersOf(ink.getArrayItem(0)), {2, 611, 4, 609});
  expectNumbers(numbersOf(ink.getArrayItem(1)), {6, 607});
  // /L belongs to lines only; malformed quadrilaterals are left out.
  QPDFObjectHandle square = annots.getArrayItem(3);
  expectNumbers(numbersOf(square.getKey("/L")), {1, 2, 3, 4});
  EXPECT_FALSE(square.hasKey("/QuadPoints"));
  // Following /P while copying must not add the source's page to the target.
  EXPECT_EQ(reread.numberOfPages(), 1);
}

TEST(EditableDocumentAnnotations, PopupsThatReferToEachOtherAreCopiedOnce) {
  // The two annotations become objects 6 and 7, which lets each name the other before the file is
  // built.
  const std::size_t first = firstExtraObject(1);
  const std::string markup = std::to_string(first) + " 0 R";
  const std::string popup = std::to_string(first + 1) + " 0 R";
  const auto source = EditableDocument::openData(
      pageWithAnnotations({"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup " + popup + " /P 4 0 R >>",
                           "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent " + markup + " /P 4 0 R >>"}),
      "source");
  auto target = EditableDocument::openData(makePdf({FixturePage{}}), "target");
  auto page = *target.page(0);
  // Copying the markup reaches the popup through /Popup, and the popup then comes up again as an
  // annotation of its own. The second call must find the copy already made.
  for (const PdfAnnotation& annotation : source.page(0)->annotations()) page.addAnnotationCopy(annotation, {1, 0, 0, 1, 5, 0});
  const auto reread = EditableDocument::openData(target.data(), "written");
  QPDFObjectHandle annots = reread.page(0)->dictionary().getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 2);
  QPDFObjectHandle copiedMarkup = annots.getArrayItem(0);
  QPDFObjectHandle copiedPopup = annots.getArrayItem(1);
  EXPECT_EQ(copiedMarkup.getKey("/Popup").getObjGen(), copiedPopup.getObjGen());
  EXPECT_EQ(copiedPopup.getKey("/Parent").getObjGen(), copiedMarkup.getObjGen());
  // A shift of 5 applied twice would give 10, 0, 20, 10.
  expectNumbers(numbersOf(copiedPopup.getKey("/Rect")), {5, 0, 15, 10});  // moved once
  EXPECT_EQ(reread.numberOfPages(), 1);
}

TEST(EditableDocumentAnnotations, AHugeAnnotationArrayIsReadAndCopiedOnce) {
  FixturePage p;
  p.entries = "/Annots [";
  // The dictionaries stand directly in the array, with no object number to tell them apart, and
  // without /Type, which does not keep them from being listed.
  for (int i = 0; i < 20000; ++i) p.entries += "<< /Subtype /Square /Rect [0 0 1 1] >> ";
  p.entries += "]";
  const auto source = EditableDocument::openData(makePdf({p}), "huge");
  const auto annotations = source.page(0)->annotations();
  EXPECT_EQ(annotations.size(), 20000u);
  auto target = EditableDocument::openData(makePdf({FixturePage{}}), "target");
  auto page = *target.page(0);
  // No time limit is asserted: work that grew with the array on each call would show only as a
  // very slow test.
  for (const PdfAnnotation& annotation : annotations) page.addAnnotationCopy(annotation, {});
  EXPECT_EQ(page.annotationCount(), 20000u);
}

}  // namespace
}  // namespace zyvocr::platform::pdfkit
