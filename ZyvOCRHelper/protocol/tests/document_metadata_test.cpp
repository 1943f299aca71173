/*
 * Checks how documentMetadata measures a single file and how metadata sorts a list of paths into
 * documents and failures. The tests build PNG, JPEG and PDF bytes in memory and write them under
 * chosen names into a scratch folder owned by the fixture, so that name and content can disagree
 * on purpose. Failures are compared by outcome and by complete message text. The last test feeds
 * the same message constants to terminalMetadataMessage, which ties the desktop wording to its
 * terminal counterpart.
 */
#include "ZyvOCRHelper/protocol/document_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "ZyvOCRHelper/protocol/metadata_command.h"
#include "base/fs/file_error.h"
#include "platform/imageio/encoders.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;

// The four messages are compared character by character, and they are also the inputs of the
// terminal wording test, so a changed sentence needs its terminal version changed with it.
const std::string kImageFailed =
    "Could not open this image. If it is stored in the cloud, download it to this Mac and try again. Check whether "
    "it opens in Preview.";
const std::string kPdfFailed =
    "Could not open this PDF. If it is stored in the cloud, download it to this Mac and try again. Check whether it "
    "opens in Preview.";
const std::string kLocked =
    "This PDF is password-protected. Unlock it in Preview and save an unlocked copy, then try again.";
const std::string kNoPages =
    "This PDF has no readable pages. Check whether it opens in Preview, then save a new copy and try again.";

// Without a dpi value no density goes to the encoder, and the tests then expect one point per
// pixel.
std::string pngBytes(int width, int height, std::optional<double> dpi) {
  auto bitmap = platform::imageio::Bitmap::create(width, height);
  for (auto& byte : bitmap->bytes()) byte = 255;
  std::string out;
  std::optional<platform::imageio::Density> density;
  if (dpi) density = platform::imageio::Density{*dpi, *dpi};
  // The encoder hands over its output in pieces, which are appended in the order they arrive; the
  // callback accepts each one by returning true.
  platform::imageio::encodePng(*bitmap, density, [&](std::span<const std::uint8_t> piece) {
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  return out;
}

// No density is passed to the encoder, so a 40 by 10 pixel JPEG is expected to measure 40 by 10
// points.
std::string jpegBytes(int width, int height) {
  auto bitmap = platform::imageio::Bitmap::create(width, height);
  for (auto& byte : bitmap->bytes()) byte = 255;
  return *platform::imageio::encodeJpeg(*bitmap, 0.9, std::nullopt);
}

// Accepts 32 hexadecimal digits and four hyphens, 36 characters in all; lower-case digits are
// refused. The length is checked first, which keeps the later access to index 14 in range.
bool isUpperCaseUUID(const std::string& id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  // Index 14 opens the third group (8 digits, a hyphen, 4 digits and a hyphen come before it) and
  // holds the version digit; 4 marks a randomly generated UUID.
  return id[14] == '4';
}

class DocumentMetadataTest : public ::testing::Test {
 protected:
  // Reported paths are compared as strings, so symbolic links in the scratch path are resolved
  // once here; otherwise two spellings of the same folder could fail to match.
  DocumentMetadataTest() : root_(fs::canonical(scratch_.path())) {}
  fs::path write(const std::string& name, const std::string& bytes) {
    testing::writeFile(root_ / name, bytes);
    return root_ / name;
  }
  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // computed from this folder's path.
  testing::ScratchDir scratch_;
  fs::path root_;
};

TEST_F(DocumentMetadataTest, ContentDecidesTheKindBeforeTheName) {
  FixturePage rotated;
  rotated.rotate = 90;
  FixturePage small;
  // Entries 2 and 3 of a media box are its right and top edges, which makes this page 300 by 200
  // points; the rotated page keeps the fixture's default box, expected below as 612 by 792.
  small.mediaBox[2] = 300;
  small.mediaBox[3] = 200;
  const std::string twoPages = makePdf({rotated, small});

  struct Case {
    std::string name;
    std::string bytes;
    std::string kind;
    std::int64_t pageCount;
    double width;
    double height;
  };
  // Image sizes are expected in points, pixels * 72 / dpi: 200 pixels at 144 dpi give 100. The PNG
  // stores 144 dpi as 5669 pixels per metre, which reads back as 143.9926 dpi and a width of about
  // 100.005, so the sizes below are compared with a tolerance.
  const Case cases[] = {
      {"page.png", pngBytes(200, 100, 144), "image", 1, 100, 50},
      {"plain.png", pngBytes(30, 20, std::nullopt), "image", 1, 30, 20},
      {"scan.pdf", jpegBytes(40, 10), "image", 1, 40, 10},  // a JPEG under a PDF name
      {"misnamed.jpg", pngBytes(64, 32, 144), "image", 1, 32, 16},
      // A PDF with a rotated first page reports its unrotated media box and every page.
      {"two.pdf", twoPages, "pdf", 2, 612, 792},
      // "%PDF-" after some leading bytes still makes a PDF, whatever the name.
      {"notes.bin", "junk\n" + makePdf({small}), "pdf", 1, 300, 200},
  };
  std::set<std::string> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write(c.name, c.bytes);
    const auto document = documentMetadata(path);
    EXPECT_TRUE(isUpperCaseUUID(document.id)) << document.id;
    ids.insert(document.id);
    EXPECT_EQ(document.path, path.string());
    EXPECT_EQ(document.name, c.name);
    EXPECT_EQ(document.kind, c.kind);
    EXPECT_EQ(document.pageCount, c.pageCount);
    // Densities are stored in whole pixels per metre: 144 dpi comes back within 0.01 dpi.
    EXPECT_NEAR(document.width, c.width, 0.01);
    EXPECT_NEAR(document.height, c.height, 0.01);
  }
  // Every measurement gets a new identifier, also of the same file.
  ids.insert(documentMetadata(root_ / "page.png").id);
  // A set drops duplicates, so the size is right only if no identifier came twice: six cases and
  // one repeated measurement must leave seven entries.
  EXPECT_EQ(ids.size(), std::size(cases) + 1);
}

// When the content shows neither kind, the name picks which failure is reported: the same text
// fails as a PDF under a.pdf and as an image under notes.txt.
TEST_F(DocumentMetadataTest, FilesThatAreNoDocumentsFailWithTheirOutcome) {
  struct Case {
    std::string name;
    std::string bytes;
    MetadataOutcome outcome;
    std::string message;
  };
  // The first 20 bytes of a PNG hold the signature, the length and type of the header chunk and
  // the width, so cut.png breaks off before its height. The PDF made without pages has an outcome
  // of its own, apart from files that cannot be opened.
  const Case cases[] = {
      {"a.pdf", "just some text\n", MetadataOutcome::pdfOpenFailed, kPdfFailed},
      {"blank.pdf", "", MetadataOutcome::pdfOpenFailed, kPdfFailed},
      {"notes.txt", "just some text\n", MetadataOutcome::imageOpenFailed, kImageFailed},
      {"empty.png", "", MetadataOutcome::imageOpenFailed, kImageFailed},
      {"cut.png", pngBytes(20, 20, std::nullopt).substr(0, 20), MetadataOutcome::imageOpenFailed, kImageFailed},
      {"zero.pdf", makePdf({}), MetadataOutcome::pdfNoPages, kNoPages},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      documentMetadata(write(c.name, c.bytes));
      // Reached only when nothing was thrown; without it a file that was measured after all would
      // pass unnoticed.
      ADD_FAILURE() << "measured";
    } catch (const MetadataFailure& failure) {
      EXPECT_EQ(failure.outcome(), c.outcome);
      EXPECT_EQ(failure.message(), c.message);
    }
  }
}

// A missing file is reported as a file error with its own code, not as a MetadataFailure, so a
// caller that catches only the latter does not see it.
TEST_F(DocumentMetadataTest, AMissingFileFailsWithTheFileError) {
  try {
    documentMetadata(root_ / "gone.png");
    ADD_FAILURE() << "measured";
  } catch (const base::fs::FileError& error) {
    EXPECT_EQ(error.code(), base::fs::cocoa::kFileReadNoSuchFile);
    // The escapes are curly quotation marks and a curly apostrophe; plain ASCII quotes would not
    // compare equal.
    EXPECT_STREQ(error.what(), "The file \u201Cgone.png\u201D couldn\u2019t be opened because there is no such file.");
  }
}

TEST_F(DocumentMetadataTest, PasswordsDecideWhetherAPdfIsLocked) {
  try {
    documentMetadata(testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf"));
    ADD_FAILURE() << "measured";
  } catch (const MetadataFailure& failure) {
    EXPECT_EQ(failure.outcome(), MetadataOutcome::pdfLocked);
    EXPECT_EQ(failure.message(), kLocked);
  }
  // An empty user password opens without asking.
  const auto open = documentMetadata(testing::testData("qpdf/encrypted-with-images.pdf"));
  EXPECT_EQ(open.kind, "pdf");
  EXPECT_EQ(open.pageCount, 2);
}

// The request names a folder, a missing file twice and a text file that also lies in the folder,
// so it covers expansion, repeated paths and filtering by type in one call.
TEST_F(DocumentMetadataTest, TheCommandReportsEachPathOnceInExpansionOrder) {
  write("p10.png", pngBytes(10, 10, std::nullopt));
  write("p2.png", pngBytes(20, 20, std::nullopt));
  write("bad.pdf", "not a pdf");
  write("notes.txt", "text");

  MetadataRequest request;
  request.paths = {root_.string(), (root_ / "missing.pdf").string(), (root_ / "missing.pdf").string(),
                   (root_ / "notes.txt").string()};
  const auto response = metadata(request);
  // The size is asserted, not just expected, because the lines after it index into the vector.
  ASSERT_EQ(response.documents.size(), 2u);
  // Files in the folder come in numeric order, p2 before p10; a plain character comparison would
  // put p10 first.
  EXPECT_EQ(response.documents[0].name, "p2.png");
  EXPECT_EQ(response.documents[1].name, "p10.png");
  // Paths rejected without being measured come first, in request order; bad.pdf follows although
  // its folder was named first, because it fails only when it is opened.
  ASSERT_EQ(response.failures.size(), 3u);
  EXPECT_EQ(response.failures[0].path, (root_ / "missing.pdf").string());
  EXPECT_EQ(response.failures[1].path, (root_ / "notes.txt").string());
  EXPECT_EQ(response.failures[2], (DocumentImportFailure{(root_ / "bad.pdf").string(), kPdfFailed}));

  // With every file type tried, the text file is measured by content and fails as an image; its
  // path is reported once.
  request.tryAllFileTypes = true;
  const auto all = metadata(request);
  // The text file now counts as a candidate found in the folder, so it moves behind bad.pdf, while
  // the missing file still leads.
  ASSERT_EQ(all.failures.size(), 3u);
  EXPECT_EQ(all.failures[0].path, (root_ / "missing.pdf").string());
  EXPECT_EQ(all.failures[1], (DocumentImportFailure{(root_ / "bad.pdf").string(), kPdfFailed}));
  EXPECT_EQ(all.failures[2], (DocumentImportFailure{(root_ / "notes.txt").string(), kImageFailed}));

  // An empty request is valid and gives an empty answer instead of an error.
  EXPECT_TRUE(metadata(MetadataRequest{}).documents.empty());
}

// The command line speaks to a person on Linux: the hints that send the desktop's user to Preview
// name a PDF or image viewer there; other messages, the page limits' among them, pass unchanged.
TEST(DocumentMetadata, TerminalWordingNamesAViewerOfThisSystem) {
  // The locked and no-pages messages change in sentence structure too, so swapping the word
  // Preview for another name would not produce the expected text.
  const std::pair<std::string, std::string> cases[] = {
      {kImageFailed, "Could not open this image. If it is stored in the cloud, download it to this computer and try "
                     "again. Check whether it opens in an image viewer."},
      {kPdfFailed, "Could not open this PDF. If it is stored in the cloud, download it to this computer and try again. "
                   "Check whether it opens in a PDF viewer."},
      {kLocked, "This PDF is password-protected. Open it in a PDF viewer and save an unlocked copy, then try again."},
      {kNoPages, "This PDF has no readable pages. Open it in a PDF viewer and save a new copy, then try again."},
      {"The content of page 1 in /a.pdf is larger than the limit of 64 MiB.",
       "The content of page 1 in /a.pdf is larger than the limit of 64 MiB."},
  };
  for (const auto& [desktop, terminal] : cases) EXPECT_EQ(terminalMetadataMessage(desktop), terminal);
}

}  // namespace
}  // namespace zyvocr
