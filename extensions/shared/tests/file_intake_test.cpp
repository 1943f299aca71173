// Guards the intake of the selected items: which type an attachment is loaded as and what each
// load outcome becomes, how a file's kind is decided (by name first, else by its content), and
// the natural order the files are processed in.
#include "extensions/shared/file_intake.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "extensions/shared/extension_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ScratchDir;

// A type of its own, unrelated to ZyvOCRExtensionError, so a test can tell that the provider's own
// exception came through and was not replaced by the loader's.
class ProviderError : public std::runtime_error {
 public:
  ProviderError() : std::runtime_error("The file is not downloaded.") {}
};

// What one registered representation hands to the completion.
struct Offer {
  std::string type;
  // With no URL and `error` false, the completion is called with neither, which is a case of its
  // own in LoadOutcomes.
  std::optional<std::string> url;
  bool error = false;
  bool dropCompletion = false;  // the handler never calls the completion
};

// Registers one handler per offer, in the order given. Each handler captures its offer by copy
// because it runs after this function has returned, when the caller's temporary vector may be
// gone.
ItemProvider providerWith(const std::vector<Offer>& offers) {
  ItemProvider provider;
  for (const auto& offer : offers) {
    provider.registerFileRepresentation(offer.type, [offer](ItemProvider::FileCompletion completion) {
      if (!offer.dropCompletion) {
        // URL and error are passed independently, so one offer can deliver both at once.
        completion(offer.url, false, offer.error ? std::make_exception_ptr(ProviderError()) : nullptr);
      }
      // A Progress is returned even when the completion was dropped, so the loader sees a load
      // that started normally and then never reports.
      return std::make_shared<Progress>();
    });
  }
  return provider;
}

// Runs the loader on each set of offers and folds the result, a URL or an exception's message,
// into one string to compare with the expected one.
TEST(FileIntake, LoadOutcomes) {
  const std::string unsupported = "The selected item is not a supported image, PDF, or text file.";
  const std::string notLoaded = "Could not load the selected file.";
  struct Case {
    const char* what;
    std::vector<Offer> offers;
    std::string expected;  // the URL, or the error's message
  };
  // The first case registers the PNG before the PDF: registration order alone would give
  // "/x/page.png", so "/x/doc.pdf" shows that the loader's own type order decides.
  const Case cases[] = {
      {"PDF and image offered: the PDF type is tried first",
       {{"public.png", "/x/page.png"}, {"com.adobe.pdf", "/x/doc.pdf"}},
       "/x/doc.pdf"},
      {"a JPEG conforms to the image type", {{"public.jpeg", "/x/a.jpg"}}, "/x/a.jpg"},
      {"plain text", {{"public.plain-text", "/x/notes.txt"}}, "/x/notes.txt"},
      {"general text", {{"public.text", "/x/notes"}}, "/x/notes"},
      {"a URL given with an error", {{"com.adobe.pdf", "/x/doc.pdf", true}}, "/x/doc.pdf"},
      {"an error alone reaches the caller unchanged", {{"com.adobe.pdf", std::nullopt, true}}, "The file is not downloaded."},
      {"neither URL nor error", {{"com.adobe.pdf", std::nullopt}}, notLoaded},
      {"a completion that never comes", {{"com.adobe.pdf", "/x/doc.pdf", false, true}}, notLoaded},
      {"none of the six types", {{"public.data", "/x/blob"}, {"com.microsoft.word.doc", "/x/a.doc"}}, unsupported},
      {"no representation at all", {}, unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got;
    try {
      got = loadZyvOCRFileURL(providerWith(c.offers));
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected);
  }
  // The table compares messages only. These two lines pin the exception types: the provider's
  // error keeps its class, and an unsupported item raises the extension's own.
  EXPECT_THROW(loadZyvOCRFileURL(providerWith({{"com.adobe.pdf", std::nullopt, true}})), ProviderError);
  EXPECT_THROW(loadZyvOCRFileURL(providerWith({})), ZyvOCRExtensionError);
}

// The completion arrives after the handler has returned, so the loader has to wait for it instead
// of looking at the result straight away.
TEST(FileIntake, CompletionOnAnotherThread) {
  // The shared holder keeps the thread alive past the handler call. A jthread local to the handler
  // would join in its destructor, and the completion would then run before the handler returned.
  auto completer = std::make_shared<std::jthread>();
  ItemProvider provider;
  provider.registerFileRepresentation("com.adobe.pdf", [completer](ItemProvider::FileCompletion completion) {
    *completer = std::jthread([completion = std::move(completion)] {
      // The delay gives the handler time to return first, which is the order this test is about.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      completion(std::string("/late/doc.pdf"), true, nullptr);
    });
    return std::make_shared<Progress>();
  });
  EXPECT_EQ(loadZyvOCRFileURL(provider), "/late/doc.pdf");
}

// Files without an extension leave only the content to decide, and paths under /nowhere do not
// exist, so only the name can.
TEST(FileIntake, FileKindByNameThenContent) {
  const ScratchDir dir;
  const std::string pdfBytes = testing::textDocument(1).build();
  testing::writeFile(dir / "scan", pdfBytes);
  testing::writeFile(dir / "picture", testing::readFile(testing::sourceDir() / "samples/sample-page.png"));
  testing::writeFile(dir / "notes", "Plain words\nand more words\n");
  // The explicit length is needed because the literal starts with a NUL: without it the string
  // would be empty and the file would hold no binary bytes.
  testing::writeFile(dir / "blob", std::string("\x00\x01\x02\x03", 4));
  // Sniffing finds no text in an empty file, so only the name can make this one plain text.
  testing::writeFile(dir / "empty.text", "");
  struct Case {
    std::string url;
    bool pdf;
    bool plainText;
  };
  const Case cases[] = {
      {"/nowhere/Report.PDF", true, false},  // by name, no file needed
      {"/nowhere/notes.TXT", false, true},
      {"/nowhere/notes.text", false, true},
      {(dir / "scan").string(), true, false},  // by its content
      {(dir / "notes").string(), false, true},
      {(dir / "picture").string(), false, false},
      {(dir / "blob").string(), false, false},
      {(dir / "empty.text").string(), false, true},
      {"/nowhere/photo.png", false, false},  // unreadable: the extension's type decides
      {"/nowhere/mystery", false, false},    // neither known
  };
  // Both questions are asked of every path, so a file taken for PDF and text at once would fail.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(zyvIsPDF(c.url), c.pdf);
    EXPECT_EQ(zyvIsPlainText(c.url), c.plainText);
  }
  // The same identifier is reached in two ways: from the bytes of a file without an extension, and
  // from the extension of a file that cannot be read.
  EXPECT_EQ(zyvContentType((dir / "picture").string())->identifier(), "public.png");
  EXPECT_EQ(zyvContentType("/nowhere/photo.png")->identifier(), "public.png");
  EXPECT_FALSE(zyvContentType("/nowhere/mystery"));
}

// A provider made from a file registers the type of its content first, then the type its name
// declares when that is a different one.
TEST(FileIntake, ProviderForAFileRegistersItsContentType) {
  const ScratchDir dir;
  testing::writeFile(dir / "scan.dat", testing::textDocument(1).build());
  const auto provider = ItemProvider::forFile((dir / "scan.dat").string());
  // The bytes say PDF and "dat" declares nothing, so a single type is registered.
  EXPECT_EQ(provider.registeredTypeIdentifiers(), std::vector<std::string>{"com.adobe.pdf"});
  EXPECT_FALSE(provider.hasRepresentationConformingToTypeIdentifier("public.image"));
  EXPECT_EQ(loadZyvOCRFileURL(provider), (dir / "scan.dat").string());

  // PNG bytes under a PDF name: both types are registered, with the sniffed one in front.
  testing::writeFile(dir / "page.pdf", testing::readFile(testing::sourceDir() / "samples/sample-page.png"));
  const auto image = ItemProvider::forFile((dir / "page.pdf").string());
  EXPECT_EQ(image.registeredTypeIdentifiers(), (std::vector<std::string>{"public.png", "com.adobe.pdf"}));
  EXPECT_TRUE(image.hasRepresentationConformingToTypeIdentifier("public.image"));

  // Named as text, but not UTF-8: still offered as text, as file managers type it by its name.
  testing::writeFile(dir / "latin1.txt", "caf\xE9\n");
  // 0xE9 opens a three-byte UTF-8 sequence, but a newline follows, so the content is not valid
  // text and sniffs as public.data. The plain-text type comes from the name alone.
  EXPECT_EQ(ItemProvider::forFile((dir / "latin1.txt").string()).registeredTypeIdentifiers(),
            (std::vector<std::string>{"public.data", "public.plain-text"}));
  EXPECT_EQ(loadZyvOCRFileURL(ItemProvider::forFile((dir / "latin1.txt").string())), (dir / "latin1.txt").string());
  // An extension nobody declared adds nothing.
  testing::writeFile(dir / "report.odt", std::string("PK\x03\x04\x14\x00\x00\x00", 8));
  // The NUL bytes keep the content from passing as text.
  EXPECT_EQ(ItemProvider::forFile((dir / "report.odt").string()).registeredTypeIdentifiers(),
            std::vector<std::string>{"public.data"});
}

TEST(FileIntake, NaturalOrder) {
  using URLs = std::vector<std::string>;
  // Pairs of input and expected order. In the first, 2 sorts before 10 because digit runs compare
  // as numbers; character by character, "page10" would come first.
  const std::pair<URLs, URLs> cases[] = {
      {{"/f/page10.png", "/f/page2.png"}, {"/f/page2.png", "/f/page10.png"}},
      {{"/b/a.png", "/a/z.png"}, {"/a/z.png", "/b/a.png"}},  // folders first
      {{"/f/img.png", "/f/img.jpg"}, {"/f/img.jpg", "/f/img.png"}},
      // The stems compare as the same number: the literal paths decide.
      {{"/f/img1.png", "/f/img01.png"}, {"/f/img01.png", "/f/img1.png"}},
      // Sorted by the standardised path, handed back as given.
      {{"/f/x/../b.png", "/f/a.png"}, {"/f/a.png", "/f/x/../b.png"}},
      {{}, {}},
      {{"rel/./one.png"}, {"rel/./one.png"}},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(zyvNaturallySortedURLs(input), expected);
}

// The display name is the last path component. "/a/" has nothing after its final slash, so the
// whole path is given back instead of an empty name.
TEST(FileIntake, DisplayName) {
  EXPECT_EQ(zyvDisplayName("/a/b.png"), "b.png");
  EXPECT_EQ(zyvDisplayName("/a/"), "/a/");
  EXPECT_EQ(zyvDisplayName("b.png"), "b.png");
}

}  // namespace
}  // namespace zyvocr
